#include "module_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/socket_io.h"
#include "base/stream_frames.h"
#include "protocol/stamp_clock.h"
#include "protocol/trace_text.h"

namespace nxb {
namespace {

using namespace std::chrono_literals;

// What one look at the core's messages reads at the most.
constexpr size_t kControlReadBytes = 4096;

// A core that went away is looked for again after a pause that doubles from the first to the
// last: a core that systemd restarts answers within a second, and a module whose core stays away
// costs little.
constexpr std::chrono::milliseconds kFirstRetryPause = 500ms;
constexpr std::chrono::milliseconds kLastRetryPause = 2000ms;

// The client whose writer runs on this thread: handlers run there, and a trace call from a
// handler must never wait for the writer.
__attribute__((tls_model("initial-exec"))) thread_local const ModuleClient* t_writerOf = nullptr;

uint16_t CategoryState(bool enabled, int level) {
    return uint16_t((enabled ? 1 : 0) << 8 | level);
}

// Registering says a category's level only; level 0 switches it off.
void SetRegisteredStates(const wire::ModuleDefinition& definition,
                         std::array<std::atomic<uint16_t>, wire::kMaxCategories>* states) {
    for (size_t i = 0; i < definition.categories.size(); ++i) {
        const int level = definition.categories[i].level;
        (*states)[i].store(CategoryState(level != 0, level));
    }
}

}  // namespace

int ModuleClient::Connect(const wire::ModuleDefinition& definition, ModuleHandlers handlers,
                          std::unique_ptr<ModuleClient>* client, std::string* error) {
    if (std::string invalid = wire::ValidateDefinition(definition); !invalid.empty()) {
        *error = invalid;
        return NXB_E_INVALID;
    }
    std::unique_ptr<CoreLink> link;
    if (const int result = CoreLink::Open(definition, &link, error); result != NXB_OK)
        return result;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        return NXB_E_UNAVAILABLE;
    }
    std::unique_ptr<ModuleClient> made(
        new ModuleClient(wake, std::move(link), definition, std::move(handlers)));
    if (const int failed = pthread_create(&made->thread_, nullptr, RunWriter, made.get());
        failed != 0) {
        *error = std::string("cannot start the library's thread: ") + std::strerror(failed);
        return NXB_E_UNAVAILABLE;
    }
    made->threadStarted_ = true;
    *client = std::move(made);
    return NXB_OK;
}

ModuleClient::ModuleClient(int wake, std::unique_ptr<CoreLink> link,
                           const wire::ModuleDefinition& definition, ModuleHandlers handlers)
    : wake_(wake),
      definition_(definition),
      handlers_(std::move(handlers)),
      maxText_(MaxTextBytes(definition.name.size())),
      head_(definition.name + ' '),
      link_(link.get()),
      globalDebug_(link->Registered().globalDebug) {
    links_.push_back(std::move(link));
    SetRegisteredStates(definition_, &categories_);
}

// A child's copy has no writer thread and shares the parent's connection: it only closes its
// copies of the descriptors and unmaps, and says nothing to the core.
ModuleClient::~ModuleClient() {
    if (threadStarted_ && !forks_.InChild()) StopWriter();
    close(wake_);
}

void ModuleClient::StopWriter() {
    Flush();
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        WakeWriter(lock);
    }
    pthread_join(thread_, nullptr);
}

bool ModuleClient::Enabled(uint32_t category, int level) const {
    if (!globalDebug_.load(std::memory_order_relaxed) ||
        !moduleDebug_.load(std::memory_order_relaxed) || forks_.InChild())
        return false;
    if (category == NXB_NO_CATEGORY) return true;
    if (category >= definition_.categories.size()) return false;
    const uint16_t state = categories_[category].load(std::memory_order_relaxed);
    return (state >> 8) != 0 && level <= (state & 0xFF);
}

int ModuleClient::CategoryIndex(std::string_view name) const {
    for (size_t i = 0; i < definition_.categories.size(); ++i)
        if (wire::SameName(definition_.categories[i].name, name)) return int(i);
    return -1;
}

int ModuleClient::Trace(uint32_t category, int level, std::string_view text) {
    if (level < 1 || level > wire::kMaxLevel) return NXB_E_INVALID;
    if (category != NXB_NO_CATEGORY && category >= definition_.categories.size())
        return NXB_E_INVALID;
    if (forks_.InChild()) return NXB_E_CLOSED;
    if (!Enabled(category, level)) return NXB_OK;
    CoreLink* link = link_.load(std::memory_order_acquire);
    if (link == nullptr) {
        CountGapLines(text);
        return NXB_OK;
    }
    char stamp[StampClock::kStampChars];
    MakeStamp(link->UtcOffset(), stamp);
    const std::string_view stampText(stamp, sizeof stamp);
    // Nearly every text is one line that fits.
    if (text.size() <= maxText_ && !HasLineEnd(text)) {
        WriteLine(*link, stampText, text);
        return NXB_OK;
    }
    std::string cut;
    ForEachTextLine(text, [&](std::string_view line) {
        WriteLine(*link, stampText, FitLine(line, maxText_, &cut));
    });
    return NXB_OK;
}

// The lines are counted before the look for a link, and the writer thread looks at the count
// after it set the link, both sequentially consistent: either this call sees the new link and
// hands the count on itself, or the writer thread sees the count.
void ModuleClient::CountGapLines(std::string_view text) {
    uint64_t lines = 0;
    ForEachTextLine(text, [&](std::string_view) { ++lines; });
    gapLost_.fetch_add(lines, std::memory_order_seq_cst);
    if (CoreLink* link = link_.load(std::memory_order_seq_cst)) MoveGapLoss(*link);
}

void ModuleClient::MoveGapLoss(CoreLink& link) {
    if (const uint64_t lines = gapLost_.exchange(0, std::memory_order_seq_cst); lines > 0)
        link.AddLost(lines);
}

// The core's local time of day, which reaches the ring with the line (protocol/stamp_clock.h).
void ModuleClient::MakeStamp(int32_t utcOffset, char* out) {
    __attribute__((tls_model("initial-exec"))) thread_local StampClock clock;
    const uint64_t before = StampClock::Counter();
    const char* stamp = clock.Reuse(before, utcOffset);
    if (stamp == nullptr) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        stamp = clock.Anchor(before, StampClock::Counter(), now, utcOffset);
    }
    std::memcpy(out, stamp, StampClock::kStampChars);
}

// The library's own thread never waits for room: the core may be waiting for its answer. It
// writes the shared lane, which has room for a handler's burst, and holds no own lane for its
// life.
void ModuleClient::WriteLine(CoreLink& link, std::string_view stamp, std::string_view text) {
    const bool ownThread = t_writerOf == this;
    const std::chrono::milliseconds wait =
        ownThread ? 0ms : std::chrono::milliseconds(link.Registered().overflowWaitMs);
    const size_t lane = ownThread ? ring::kSharedLane : claims_.ForThisThread(link);
    link.Write(lane, head_, stamp, text, wait);
}

// Only a writer that waits for work needs the system call; a busy one looks at pending_
// again when its write is done.
void ModuleClient::WakeWriter(std::unique_lock<std::mutex>&) {
    if (!writerIdle_ && !stopping_) return;
    writerIdle_ = false;
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int ModuleClient::Flush() {
    if (forks_.InChild()) return NXB_E_CLOSED;
    std::unique_lock lock(mutex_);
    const uint64_t target = traced_;
    changed_.wait(lock, [&] { return written_ >= target || !linked_; });
    return linked_ ? NXB_OK : NXB_E_CLOSED;
}

void ModuleClient::Answer(uint32_t sequence) {
    std::lock_guard lock(mutex_);
    const size_t before = pending_.size();
    wire::EncodeApplied(sequence, &pending_);
    traced_ += pending_.size() - before;
}

// Takes the pending frames as the next output and counts what the last output wrote, under one
// lock: the writer takes the lock once per output, so a module that traces at full rate rarely
// finds it held. False when the writer should end.
bool ModuleClient::TakePending(bool* idle) {
    std::lock_guard lock(mutex_);
    written_ += output_.size();
    output_.clear();
    outputAt_ = 0;
    changed_.notify_all();
    *idle = pending_.empty();
    writerIdle_ = *idle;
    if (*idle) return !stopping_;
    output_.swap(pending_);
    return true;
}

bool ModuleClient::WriteOutput(CoreLink& link) {
    return platform::SendAvailable(link.Connection(), output_.data(), output_.size(), &outputAt_);
}

void* ModuleClient::RunWriter(void* client) {
    static_cast<ModuleClient*>(client)->Run();
    return nullptr;
}

void ModuleClient::Run() {
    t_writerOf = this;
    while (Serve(*links_.back())) {
        LoseLink(*links_.back());
        if (!Relink()) return;
    }
}

bool ModuleClient::Serve(CoreLink& link) {
    // An idle writer sleeps in poll: a trace call that finds it idle wakes it through wake_.
    bool idle = false;
    for (;;) {
        if (outputAt_ == output_.size() && !TakePending(&idle)) return false;
        if (!WriteOutput(link)) return true;
        const bool blocked = outputAt_ < output_.size();
        pollfd p[2] = {{link.Connection(), short(POLLIN | (blocked ? POLLOUT : 0)), 0},
                       {wake_, POLLIN, 0}};
        if (poll(p, 2, idle || blocked ? -1 : 0) < 0 && errno != EINTR) return true;
        if ((p[1].revents & POLLIN) != 0) {
            uint64_t value;
            while (read(wake_, &value, sizeof value) > 0) {
            }
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadControl(link)) return true;
    }
}

bool ModuleClient::ReadControl(CoreLink& link) {
    platform::ReceiveBuffer& input = link.Input();
    if (!input.ReadFrom(link.Connection(), kControlReadBytes, false)) return false;
    for (;;) {
        const platform::FrameAt frame = input.Front(wire::kModuleFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) return true;
        wire::ControlMessage message;
        if (!wire::DecodeControl(input.Data() + wire::kFrameHeaderBytes, frame.bodyBytes, &message))
            return false;
        input.Consume(frame.frameBytes);
        Dispatch(message);
    }
}

void ModuleClient::Dispatch(const wire::ControlMessage& m) {
    switch (m.type) {
        case wire::MessageType::Debug:
            globalDebug_.store(m.globalDebug);
            moduleDebug_.store(m.moduleDebug);
            break;
        case wire::MessageType::Category:
            if (m.index >= definition_.categories.size()) break;
            categories_[m.index].store(CategoryState(m.enabled, m.level));
            if (handlers_.onCategory != nullptr)
                handlers_.onCategory(handlers_.listenerContext, m.index,
                                     definition_.categories[m.index].name.c_str(),
                                     m.enabled ? 1 : 0, m.level);
            break;
        case wire::MessageType::Sync:
            // Every message before this one is in force: trace calls from now on see it.
            Answer(m.sequence);
            break;
        case wire::MessageType::Action:
            if (m.index < handlers_.actions.size() && handlers_.actions[m.index].handler != nullptr)
                handlers_.actions[m.index].handler(handlers_.actions[m.index].context,
                                                   m.parameters[0], m.parameters[1],
                                                   m.parameters[2]);
            break;
        default:
            break;
    }
}

// From now on trace calls count their lines as lost. The answers still waiting were for the core
// that went away: a flush no longer waits for them.
void ModuleClient::LoseLink(CoreLink& link) {
    link_.store(nullptr, std::memory_order_seq_cst);
    link.Close();
    std::lock_guard lock(mutex_);
    pending_.clear();
    output_.clear();
    outputAt_ = 0;
    written_ = traced_;
    linked_ = false;
    changed_.notify_all();
}

bool ModuleClient::Relink() {
    for (auto pause = kFirstRetryPause;; pause = std::min(pause * 2, kLastRetryPause)) {
        if (!PauseUnlessStopping(pause)) return false;
        const wire::ModuleDefinition now = DefinitionNow();
        std::unique_ptr<CoreLink> link;
        std::string error;
        if (CoreLink::Open(now, &link, &error) != NXB_OK) continue;
        SetRegisteredStates(now, &categories_);
        globalDebug_.store(link->Registered().globalDebug);
        moduleDebug_.store(true);
        Adopt(std::move(link));
        return true;
    }
}

bool ModuleClient::PauseUnlessStopping(std::chrono::milliseconds pause) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
    }
    pollfd p{wake_, POLLIN, 0};
    (void)poll(&p, 1, int(pause.count()));
    std::lock_guard lock(mutex_);
    return !stopping_;
}

// The definition as the module stands now: each category at its level, or off.
wire::ModuleDefinition ModuleClient::DefinitionNow() const {
    wire::ModuleDefinition now = definition_;
    for (size_t i = 0; i < now.categories.size(); ++i) {
        const uint16_t state = categories_[i].load(std::memory_order_relaxed);
        now.categories[i].level = (state >> 8) != 0 ? state & 0xFF : 0;
    }
    return now;
}

// The lines the last core never took are lost with it and go into the new ring's count with
// those traced in between. The last ring is looked at only now, a retry pause after the link
// broke, when no trace call that took it is still writing.
void ModuleClient::Adopt(std::unique_ptr<CoreLink> link) {
    CoreLink& last = *links_.back();
    link->AddLost(last.Untaken());
    last.ReleaseRing();
    links_.push_back(std::move(link));
    {
        std::lock_guard lock(mutex_);
        linked_ = true;
    }
    link_.store(links_.back().get(), std::memory_order_seq_cst);
    MoveGapLoss(*links_.back());
}

}  // namespace nxb
