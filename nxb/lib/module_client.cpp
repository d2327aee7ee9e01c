#include "module_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/nxb_dir.h"
#include "base/socket_io.h"
#include "base/stream_frames.h"
#include "base/unix_socket.h"
#include "protocol/stamp_clock.h"
#include "protocol/trace_text.h"

namespace nxb {
namespace {

using namespace std::chrono_literals;

// How much of a full lane the core drains before the writers that wait for room go on: many
// blocks, yet little enough that the slowest monitor frees it well within the bound of a wait.
constexpr size_t kResumeBatchBytes = size_t(256) << 10;

constexpr int kRegistrationTimeoutMs = 5000;
// What one look at the core's messages reads at the most.
constexpr size_t kControlReadBytes = 4096;

// The client whose writer runs on this thread: handlers run there, and a trace call from a
// handler must never wait for the writer.
__attribute__((tls_model("initial-exec"))) thread_local const ModuleClient* t_writerOf = nullptr;

int ConnectSocket(const std::string& directory, std::string* error) {
    const std::string path = directory + "/" + platform::kClientSocketName;
    const platform::ConnectedStream connected = platform::ConnectTrustedStream(path);
    switch (connected.failure) {
        case platform::ConnectFailure::kNone:
            break;
        case platform::ConnectFailure::kPathTooLong:
            *error = "socket path too long: " + path;
            break;
        case platform::ConnectFailure::kNoSocket:
            *error = std::string("socket: ") + std::strerror(connected.error);
            break;
        case platform::ConnectFailure::kNotConnected:
            *error =
                "no NXB core runs in " + directory + " (" + std::strerror(connected.error) + ")";
            break;
        case platform::ConnectFailure::kUntrustedPeer:
            *error = "the NXB core in " + directory + " runs as another user";
            break;
    }
    return connected.fd;
}

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, kRegistrationTimeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Reads the core's answer to the registration.
bool ReadAnswer(int fd, wire::ControlMessage* answer) {
    uint8_t header[wire::kFrameHeaderBytes];
    if (!WaitReadable(fd) || !platform::RecvAll(fd, header, sizeof header)) return false;
    const platform::FrameAt frame = platform::FindFrame(wire::kModuleFrame, header, sizeof header);
    if (frame.state == platform::FrameState::kBad) return false;
    std::vector<uint8_t> body(frame.bodyBytes);
    return WaitReadable(fd) && platform::RecvAll(fd, body.data(), body.size()) &&
           wire::DecodeControl(body.data(), body.size(), answer);
}

}  // namespace

int ModuleClient::Connect(const wire::ModuleDefinition& definition, ModuleHandlers handlers,
                          std::unique_ptr<ModuleClient>* client, std::string* error) {
    if (std::string invalid = wire::ValidateDefinition(definition); !invalid.empty()) {
        *error = invalid;
        return NXB_E_INVALID;
    }
    const int fd = ConnectSocket(platform::NxbDirectory(), error);
    if (fd < 0) return NXB_E_UNAVAILABLE;
    std::vector<uint8_t> frame;
    wire::EncodeRegister(definition, &frame);
    wire::ControlMessage answer;
    if (!platform::SendAll(fd, frame.data(), frame.size()) || !ReadAnswer(fd, &answer)) {
        *error = "the NXB core did not answer the registration";
        close(fd);
        return NXB_E_UNAVAILABLE;
    }
    if (answer.type != wire::MessageType::Registered) {
        *error = answer.type == wire::MessageType::Refused
                     ? "the NXB core refused the module: " + answer.reason
                     : "unexpected answer from the NXB core";
        close(fd);
        return NXB_E_REFUSED;
    }
    Ring ring;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || AttachRing(fd, answer.utcOffset, &ring, error) != NXB_OK) {
        if (wake < 0) *error = std::string("eventfd: ") + std::strerror(errno);
        if (wake >= 0) close(wake);
        close(fd);
        return NXB_E_UNAVAILABLE;
    }
    client->reset(
        new ModuleClient(fd, wake, std::move(ring), definition, std::move(handlers), answer));
    return NXB_OK;
}

// Makes the ring and hands its mapping and event to the core.
int ModuleClient::AttachRing(int fd, int32_t utcOffset, Ring* ring, std::string* error) {
    ring->memory = platform::SharedMemory::Create(ring::kFileBytes);
    ring->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!ring->memory || ring->wake < 0) {
        *error = std::string("cannot make the trace ring: ") + std::strerror(errno);
        if (ring->wake >= 0) close(ring->wake);
        return NXB_E_UNAVAILABLE;
    }
    ring::InitRing(ring->memory->Data(), utcOffset);
    std::vector<uint8_t> frame;
    wire::EncodeAttachRing(&frame);
    const int fds[2] = {ring->memory->Descriptor(), ring->wake};
    if (!platform::SendWithDescriptors(fd, frame.data(), frame.size(), fds, 2)) {
        *error = "the NXB core did not take the trace ring";
        close(ring->wake);
        return NXB_E_UNAVAILABLE;
    }
    return NXB_OK;
}

ModuleClient::ModuleClient(int fd, int wake, Ring ring, const wire::ModuleDefinition& definition,
                           ModuleHandlers handlers, const wire::ControlMessage& registered)
    : fd_(fd),
      wake_(wake),
      definition_(definition),
      handlers_(std::move(handlers)),
      maxText_(MaxTextBytes(definition.name.size())),
      head_(definition.name + ' '),
      ringFiles_(std::move(ring)),
      overflowWait_(registered.overflowWaitMs),
      globalDebug_(registered.globalDebug) {
    static const bool fenceable = ring::RegisterForReaderFences();
    lanes_.reserve(ring::kLanes);
    for (size_t lane = 0; lane < ring::kLanes; ++lane)
        lanes_.emplace_back(ringFiles_.memory->Data(), lane, ringFiles_.wake, fenceable);
    for (size_t i = 0; i < definition_.categories.size(); ++i) {
        const int level = definition_.categories[i].level;
        categories_[i].store(uint16_t((level != 0 ? 1 : 0) << 8 | level));
    }
    thread_ = std::thread([this] { Run(); });
}

ModuleClient::~ModuleClient() {
    Flush();
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        WakeWriter(lock);
    }
    thread_.join();
    close(ringFiles_.wake);
    close(wake_);
    close(fd_);
}

bool ModuleClient::Enabled(uint32_t category, int level) const {
    if (!globalDebug_.load(std::memory_order_relaxed) ||
        !moduleDebug_.load(std::memory_order_relaxed))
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
    if (dead_.load(std::memory_order_relaxed)) return NXB_E_CLOSED;
    if (!Enabled(category, level)) return NXB_OK;
    char stamp[StampClock::kStampChars];
    MakeStamp(stamp);
    const std::string_view stampText(stamp, sizeof stamp);
    // Nearly every text is one line that fits.
    if (text.size() <= maxText_ && !HasLineEnd(text)) {
        WriteLine(stampText, text);
        return NXB_OK;
    }
    std::string cut;
    ForEachTextLine(
        text, [&](std::string_view line) { WriteLine(stampText, FitLine(line, maxText_, &cut)); });
    return NXB_OK;
}

// The core's local time of day, which reaches the ring with the line (protocol/stamp_clock.h).
void ModuleClient::MakeStamp(char* out) const {
    __attribute__((tls_model("initial-exec"))) thread_local StampClock clock;
    const int32_t utcOffset = ring::UtcOffset(ringFiles_.memory->Data());
    const uint64_t before = StampClock::Counter();
    const char* stamp = clock.Reuse(before, utcOffset);
    if (stamp == nullptr) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        stamp = clock.Anchor(before, StampClock::Counter(), now, utcOffset);
    }
    std::memcpy(out, stamp, StampClock::kStampChars);
}

// A full lane is waited for up to the bound the core gave (the core drains the lanes as fast as
// the monitor takes blocks); past the bound the line is dropped and counted. A bound that ran out
// is not waited for again until the lane takes a line, so that a stalled monitor costs each call
// no wait. The library's own thread never waits: the core may be waiting for its answer; it writes
// the shared lane, which has room for a handler's burst, and holds no own lane for its life.
void ModuleClient::WriteLine(std::string_view stamp, std::string_view text) {
    const bool ownThread = t_writerOf == this;
    const std::chrono::milliseconds wait = ownThread ? 0ms : overflowWait_;
    const size_t lane = ownThread ? ring::kSharedLane : claims_.ForThisThread();
    if (!WriteWithin(lane, stamp, text, wait)) lanes_[lane].CountLost();
}

// Writes the line, waiting up to wait for room unless the last wait ran out. Waiting writers go
// on once a batch of space is free, not for every block the monitor takes.
bool ModuleClient::WriteWithin(size_t lane, std::string_view stamp, std::string_view text,
                               std::chrono::milliseconds wait) {
    if (lanes_[lane].TryWrite(head_, stamp, text, ring::LaneBytes(lane))) {
        std::atomic<bool>& overflowing = overflowing_[lane];
        if (overflowing.load(std::memory_order_relaxed))
            overflowing.store(false, std::memory_order_relaxed);
        return true;
    }
    return WaitAndWrite(lane, stamp, text, wait);
}

bool ModuleClient::WaitAndWrite(size_t lane, std::string_view stamp, std::string_view text,
                                std::chrono::milliseconds wait) {
    const size_t limit = ring::LaneBytes(lane);
    ring::LaneWriter& writer = lanes_[lane];
    std::atomic<bool>& overflowing = overflowing_[lane];
    if (overflowing.load(std::memory_order_relaxed) || wait == 0ms) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const size_t bytes = head_.size() + stamp.size() + text.size() + 1;
    while (writer.WaitForRoom(bytes, limit - kResumeBatchBytes, deadline))
        if (writer.TryWrite(head_, stamp, text, limit)) return true;
    overflowing.store(true, std::memory_order_relaxed);
    return false;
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
    std::unique_lock lock(mutex_);
    const uint64_t target = traced_;
    changed_.wait(lock, [&] { return written_ >= target || dead_; });
    return written_ >= target ? NXB_OK : NXB_E_CLOSED;
}

void ModuleClient::Answer(uint32_t sequence) {
    std::lock_guard lock(mutex_);
    const size_t before = pending_.size();
    wire::EncodeApplied(sequence, &pending_);
    traced_ += pending_.size() - before;
}

void ModuleClient::MarkDead() {
    std::lock_guard lock(mutex_);
    dead_ = true;
    changed_.notify_all();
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

bool ModuleClient::WriteOutput() {
    return platform::SendAvailable(fd_, output_.data(), output_.size(), &outputAt_);
}

void ModuleClient::Run() {
    t_writerOf = this;
    // An idle writer sleeps in poll: a trace call that finds it idle wakes it through wake_.
    bool idle = false;
    for (;;) {
        if (outputAt_ == output_.size() && !TakePending(&idle)) return;
        if (!WriteOutput()) return MarkDead();
        const bool blocked = outputAt_ < output_.size();
        pollfd p[2] = {{fd_, short(POLLIN | (blocked ? POLLOUT : 0)), 0}, {wake_, POLLIN, 0}};
        if (poll(p, 2, idle || blocked ? -1 : 0) < 0 && errno != EINTR) return MarkDead();
        if ((p[1].revents & POLLIN) != 0) {
            uint64_t value;
            while (read(wake_, &value, sizeof value) > 0) {
            }
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !ReadControl()) return MarkDead();
    }
}

bool ModuleClient::ReadControl() {
    if (!input_.ReadFrom(fd_, kControlReadBytes, false)) return false;
    for (;;) {
        const platform::FrameAt frame = input_.Front(wire::kModuleFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) return true;
        wire::ControlMessage message;
        if (!wire::DecodeControl(input_.Data() + wire::kFrameHeaderBytes, frame.bodyBytes,
                                 &message))
            return false;
        input_.Consume(frame.frameBytes);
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
            categories_[m.index].store(uint16_t((m.enabled ? 1 : 0) << 8 | m.level));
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

}  // namespace nxb
