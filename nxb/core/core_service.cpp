#include "core/core_service.h"

#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/brief_spin.h"
#include "base/device_frame.h"
#include "base/nxb_dir.h"
#include "base/unix_socket.h"
#include "protocol/trace_text.h"

namespace nxb {
namespace {

constexpr uint64_t kSignalId = 8;
constexpr size_t kModuleReadBytes = 65536;
// A client that leaves this much of the core's messages unread is dropped rather than let the
// core's memory grow without bound.
constexpr size_t kMaxQueuedOutput = size_t(4) << 20;
constexpr size_t kMaxPendingDescriptors = 8;
// How long the listeners rest when the process has no descriptor left for a new client.
constexpr int kPausedListenMs = 100;
// While a flood of module lines is worked through, the monitor's requests are looked at after
// this many records, so that the hand-over keeps pace with the modules.
constexpr size_t kRecordsBetweenMonitorChecks = 128;
// A module's ring event is told from its connection by this bit of the epoll id.
constexpr uint64_t kRingEventBit = uint64_t(1) << 63;
// What one ring gives in a turn before the next ring's turn comes, so that flooding modules
// share the halves.
constexpr size_t kRingTurnBytes = 16384;
// What one drain moves at most before the loop looks at its sockets again: without a monitor the
// queue takes every line, and modules that trace faster than the core moves their lines would
// otherwise keep it draining for good, deaf to the monitor that comes to take them.
constexpr size_t kDrainBytes = size_t(1) << 20;
// In the dropping mode a trace call waits this long for room in its full ring, as long as a
// monitor that takes blocks keeps the core draining; a stalled monitor costs modules no more.
constexpr std::chrono::milliseconds kDropModeWait{100};
constexpr long kMaxGoneRings = 16;

const char* const kSocketNames[3] = {platform::kNtSocketName, platform::kVxdSocketName,
                                     platform::kClientSocketName};

std::vector<uint8_t> ReplyFrame(const DeviceReply& reply) {
    std::vector<uint8_t> bytes(platform::kReplyHeaderBytes + reply.data.size());
    platform::ReplyHeader{reply.ok ? 1u : 0u, reply.ok ? 0u : reply.error,
                          uint32_t(reply.data.size())}
        .Encode(bytes.data());
    if (!reply.data.empty())
        std::memcpy(bytes.data() + platform::kReplyHeaderBytes, reply.data.data(),
                    reply.data.size());
    return bytes;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

CoreService::CoreService(std::string directory, const CoreOptions& options)
    : directory_(std::move(directory)),
      delivery_(TraceDelivery::kDefaultQueueBytes, [this] { return clock_.Now(); }),
      modules_(*this),
      requests_(modules_, delivery_),
      options_(options),
      holds_(options.blockTimeout) {}

CoreService::~CoreService() {
    Shutdown();
}

std::string CoreService::Listen() {
    for (int i = 0; i < 3; ++i) {
        const std::string path = directory_ + "/" + kSocketNames[i];
        sockaddr_un address;
        if (!platform::UnixSocketAddress(path, &address)) return "socket path too long: " + path;
        listeners_[i] = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listeners_[i] < 0) return Errno("socket");
        unlink(path.c_str());  // left by a core that did not end cleanly; ours holds the pid lock
        const mode_t old = umask(0177);
        const int bound =
            bind(listeners_[i], reinterpret_cast<sockaddr*>(&address), sizeof address);
        umask(old);
        if (bound != 0) return Errno("cannot bind " + path);
        if (chmod(path.c_str(), 0600) != 0 || listen(listeners_[i], 64) != 0)
            return Errno("cannot listen on " + path);
    }
    return {};
}

sigset_t CoreService::StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

std::string CoreService::Run() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    const sigset_t mask = StopSignals();
    signals_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (epoll_ < 0 || signals_ < 0) return Errno("cannot set up the event loop");
    epoll_event e{};
    e.events = EPOLLIN;
    for (uint64_t i = 0; i < 3; ++i) {
        e.data.u64 = i + 1;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, listeners_[i], &e);
    }
    e.data.u64 = kSignalId;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, signals_, &e);

    epoll_event events[64];
    for (;;) {
        const int n = WaitForEvents(events, 64);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno("epoll_wait");
        }
        if (listenersPaused_ && n == 0) WatchListeners(true);
        ServeMonitorRequest();
        // The monitor first: its requests, above all the trace hand-over, must not wait
        // behind a flood of module lines.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < n; ++i) {
                const uint64_t id = events[i].data.u64;
                if (id == kSignalId) {
                    if (pass == 0) return {};
                    continue;
                }
                if (id <= 3) {
                    if (pass == 0)
                        Accept(id == 3   ? Kind::Module
                               : id == 2 ? Kind::VxdDevice
                                         : Kind::NtDevice,
                               listeners_[id - 1]);
                    continue;
                }
                // A ring's event only says that lines wait: every ring is drained below.
                if ((id & kRingEventBit) != 0) continue;
                auto it = connections_.find(id);
                if (it == connections_.end()) continue;
                if ((it->second->kind == Kind::Module) == (pass == 1)) Serve(id, events[i].events);
            }
        }
        ExpireSwitchWaits();
        RetryHeldModules();
        DrainRings();
        // The monitor hears of a block once this turn has written what there was and the block
        // is worth taking, so that it takes blocks well filled.
        delivery_.AnnounceText(ringsMoved_);
        ClosePending();
    }
}

// While the monitor has a block to take, its request comes within microseconds when it takes
// blocks as fast as it can, and while modules flood their rings the next lines come sooner
// still: the loop watches for both a moment before it sleeps, since waking a sleeping thread
// costs more than the hand-over itself. Only then are the rings told to wake the core, which
// costs each module a system call.
//
// Each system call costs a microsecond or more on a virtual machine, as much as the rest of a
// look: the watch reads the monitor's socket itself, which finds its request and reads it in one
// call, looks at the other connections only every few looks, and gives the processor away, in
// case the monitor waits for it on this one, every few looks too.
int CoreService::WaitForEvents(epoll_event* events, int size) {
    constexpr int kLooksPerEventCheck = 4;
    constexpr int kLooksPerYield = 4;
    const int wait = WaitMilliseconds();
    if (wait == 0 || ringsHaveMore_) return epoll_wait(epoll_, events, size, 0);
    int n = 0;
    bool linesCame = false;
    if (HandOverBusy()) {
        int look = 0;
        platform::SpinBriefly([&] {
            linesCame = IdleRingHasLines();
            if (linesCame || MonitorRequestCame()) return true;
            ++look;
            if (look % kLooksPerEventCheck == 0 && (n = epoll_wait(epoll_, events, size, 0)) != 0)
                return true;
            if (look % kLooksPerYield == 0) sched_yield();
            return false;
        });
    }
    if (n != 0 || linesCame || monitorRequest_ != 0) return n;
    if (!RingsAsleep()) return epoll_wait(epoll_, events, size, 0);
    // No more lines came while the loop watched: the monitor gets what there is before the
    // core sleeps.
    delivery_.SignalText();
    return epoll_wait(epoll_, events, size, wait);
}

bool CoreService::HandOverBusy() const {
    return delivery_.Attached() && (!delivery_.HalfEmpty() || ringsMoved_);
}

bool CoreService::IdleRingHasLines() const {
    return std::any_of(rings_.begin(), rings_.end(),
                       [](const RingEntry& e) { return e.idle && e.ring->HasLines(); });
}

// Rings that are full wait for the monitor's next take, which wakes the core in any case. The
// core sleeps only when every idle ring is still empty after it asked to be woken: a line
// published before the ask is seen here, one after it wakes the core.
bool CoreService::RingsAsleep() {
    for (RingEntry& e : rings_)
        if (e.idle) e.ring->AskToBeWoken();
    if (!rings_.empty() && ring::ReaderCanFence() && !ring::FenceWriters()) return false;
    return std::all_of(rings_.begin(), rings_.end(),
                       [](RingEntry& e) { return !e.idle || !e.ring->LinesWait(); });
}

// How long the loop may sleep: until the next switch bound or hold runs out, or a while when the
// listeners rest; else until something happens.
int CoreService::WaitMilliseconds() const {
    const auto now = SwitchWaits::Clock::now();
    int wait = -1;
    for (int limit : {switches_.MillisecondsToNextBound(now), holds_.MillisecondsToNextTimeout(now),
                      listenersPaused_ ? kPausedListenMs : -1})
        if (limit >= 0 && (wait < 0 || limit < wait)) wait = limit;
    return wait;
}

void CoreService::Shutdown() {
    while (!connections_.empty()) Close(connections_.begin()->first);
    for (int i = 0; i < 3; ++i) {
        if (listeners_[i] < 0) continue;
        close(listeners_[i]);
        listeners_[i] = -1;
        unlink((directory_ + "/" + kSocketNames[i]).c_str());
    }
    if (signals_ >= 0) close(signals_);
    if (epoll_ >= 0) close(epoll_);
    signals_ = epoll_ = -1;
}

void CoreService::Accept(Kind kind, int listener) {
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the listener stays readable: it is left alone for a while
            // instead of being looked at again and again in vain.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                WatchListeners(false);
            return;
        }
        // Beyond the limit a client is refused at once: it sees its connection closed.
        if (connections_.size() >= options_.maxConnections || !platform::PeerIsTrusted(fd)) {
            close(fd);
            continue;
        }
        const uint64_t id = nextId_++;
        connections_.emplace(id, std::make_unique<Connection>(kind, fd));
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = id;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    }
}

void CoreService::WatchListeners(bool watch) {
    if (watch != listenersPaused_) return;
    listenersPaused_ = !watch;
    for (uint64_t i = 0; i < 3; ++i) {
        epoll_event e{};
        e.events = watch ? uint32_t(EPOLLIN) : 0;
        e.data.u64 = i + 1;
        epoll_ctl(epoll_, EPOLL_CTL_MOD, listeners_[i], &e);
    }
}

void CoreService::Serve(uint64_t id, uint32_t events) {
    Connection& c = *connections_.at(id);
    if ((events & EPOLLOUT) != 0 && !c.stream.Flush()) return Close(id);
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
        const bool alive = c.kind == Kind::Module ? ServeModule(id, c) : ServeDevice(id, c);
        if (!alive) return Close(id);
    }
    if (c.closing && c.stream.QueuedOutput() == 0) return Close(id);
    Watch(id, c);
}

// Device requests: one frame each, answered in order. A frame that is too large or cut off
// ends this connection only.
bool CoreService::ServeDevice(uint64_t id, Connection& c) {
    const bool alive = c.stream.Read(wire::kRequestHeaderBytes + wire::kMaxRequestInBytes, true);
    return ServeDeviceInput(id, c, alive);
}

bool CoreService::ServeDeviceInput(uint64_t id, Connection& c, bool alive) {
    if (c.stream.PendingDescriptors() > kMaxPendingDescriptors) return false;
    return ServeDeviceFrames(id, c) && alive;
}

// Reads the monitor's socket; whether a whole request (or its end) came. Not while a reply of
// the monitor waits for modules: its requests are answered in order.
bool CoreService::MonitorRequestCame() {
    const uint64_t id = requests_.MonitorConnection();
    auto it = connections_.find(id);
    if (it == connections_.end() || switches_.Waiting(id)) return false;
    Connection& c = *it->second;
    const bool alive = c.stream.Read(wire::kRequestHeaderBytes + wire::kMaxRequestInBytes, true);
    if (alive &&
        c.stream.FrontFrame(wire::kDeviceRequestFrame).state == platform::FrameState::kPartial)
        return false;
    monitorRequest_ = id;
    monitorAlive_ = alive;
    return true;
}

// Answers what the watch read from the monitor's socket, before any other event of the turn.
void CoreService::ServeMonitorRequest() {
    const uint64_t id = std::exchange(monitorRequest_, 0);
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    if (!ServeDeviceInput(id, c, monitorAlive_)) return Close(id);
    Watch(id, c);
}

// Answers the whole frames that are in; a switch that modules must apply first holds the rest
// back until its reply has gone.
bool CoreService::ServeDeviceFrames(uint64_t id, Connection& c) {
    while (!switches_.Waiting(id)) {
        const platform::FrameAt frame = c.stream.FrontFrame(wire::kDeviceRequestFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) break;
        const auto header = platform::RequestHeader::Decode(c.stream.Input());
        std::vector<int> descriptors = c.stream.TakeDescriptors();
        const DeviceForm form = c.kind == Kind::NtDevice ? DeviceForm::Nt : DeviceForm::Vxd;
        std::vector<uint64_t> changed;
        changedModules_ = &changed;
        const uint64_t halvesTaken = delivery_.HalvesTaken();
        const DeviceReply reply = requests_.Handle(
            id, form, header, c.stream.Input() + wire::kRequestHeaderBytes, &descriptors);
        changedModules_ = nullptr;
        for (int fd : descriptors)
            if (fd >= 0) close(fd);
        std::vector<uint8_t> bytes = ReplyFrame(reply);
        c.stream.Consume(frame.frameBytes);
        if (!changed.empty()) {
            WaitUntilApplied(id, std::move(bytes), std::move(changed));
        } else if (!SendReply(c, bytes)) {
            return false;
        }
        if (delivery_.HalvesTaken() != halvesTaken) FillNextBlock();
    }
    return true;
}

// A take is answered first and the next block filled after, while the monitor reads the block
// it took: the fill would otherwise add to every hand-over's round trip. When lines wait that
// the full half left behind, the monitor is told of the block before the fill, so that it finds
// its event set when it is done and need not sleep for it, which would cost each side a wake-up
// a block. It cannot take the block before the fill is over: no request is read meanwhile.
void CoreService::FillNextBlock() {
    if (ringsBlocked_) delivery_.SignalComingText();
    DrainRings();
    delivery_.AnnounceText(ringsMoved_);
}

// A client that sends requests without reading the replies is dropped before the replies
// pile up.
bool CoreService::SendReply(Connection& c, const std::vector<uint8_t>& bytes) {
    return c.stream.Send(bytes.data(), bytes.size()) && c.stream.QueuedOutput() <= kMaxQueuedOutput;
}

void CoreService::WaitUntilApplied(uint64_t device, std::vector<uint8_t> reply,
                                   std::vector<uint64_t> modules) {
    wire::ControlMessage sync;
    sync.type = wire::MessageType::Sync;
    sync.sequence = ++syncSequence_;
    for (uint64_t module : modules) {
        Send(module, sync);
        // Its answer may lie behind lines it is held back with.
        if (holds_.Held(module)) holds_.Release(module);
    }
    switches_.Add(device, std::move(reply), std::move(modules), sync.sequence,
                  SwitchWaits::Clock::now());
}

void CoreService::Answer(std::vector<SwitchWaits::Finished> finished) {
    for (SwitchWaits::Finished& f : finished) {
        auto it = connections_.find(f.device);
        if (it == connections_.end()) continue;
        Connection& c = *it->second;
        if (!SendReply(c, f.reply) || !ServeDeviceFrames(f.device, c)) {
            CloseLater(f.device);
            continue;
        }
        Watch(f.device, c);
    }
}

// Modules that did not apply a switch within the bound are dropped, and the switch answered.
void CoreService::ExpireSwitchWaits() {
    if (switches_.Empty()) return;
    std::vector<uint64_t> late;
    Answer(switches_.Expire(SwitchWaits::Clock::now(), &late));
    for (uint64_t module : late) CloseLater(module);
}

bool CoreService::ServeModule(uint64_t id, Connection& c) {
    const bool alive = c.stream.Read(kModuleReadBytes, true);
    if (c.stream.PendingDescriptors() > kMaxPendingDescriptors) return false;
    if (!ServeModuleFrames(id, c)) return false;
    // Descriptors belong to the frame they came with; once every frame is taken, those left
    // came with a frame that takes none.
    if (c.stream.InputSize() == 0)
        for (int fd : c.stream.TakeDescriptors()) close(fd);
    if (alive || !holds_.Held(id)) return alive;
    // The module has gone, but lines it sent are held: they are taken once the queue has
    // room, and the connection closes after them. Its socket is no longer watched.
    c.inputEnded = true;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, c.stream.Fd(), nullptr);
    return true;
}

bool CoreService::ServeModuleFrames(uint64_t id, Connection& c) {
    for (;;) {
        const platform::FrameAt frame = c.stream.FrontFrame(wire::kModuleFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) break;
        const uint8_t* body = c.stream.Input() + wire::kFrameHeaderBytes;
        if (MustHold(id, c, body, frame.bodyBytes)) {
            holds_.Hold(id, ModuleHolds::Clock::now());
            return true;
        }
        if (!HandleModuleFrame(id, c, body, frame.bodyBytes)) return false;
        c.stream.Consume(frame.frameBytes);
    }
    holds_.Unhold(id);  // all whole frames are taken: more input is welcome
    return true;
}

// In the lossless mode a trace frame waits while the queue might not take all its lines: at
// most one per record plus one per text byte, each with the module's prefix.
bool CoreService::MustHold(uint64_t id, const Connection& c, const uint8_t* body, size_t size) {
    if (!options_.blockOnOverflow || c.driverId == 0 ||
        wire::MessageType(body[0]) != wire::MessageType::Trace)
        return false;
    const ModuleEntry* module = modules_.Find(c.driverId);
    if (module == nullptr) return false;
    const bool room = delivery_.FreeBytes() >= size * (PrefixBytes(module->name.size()) + 2);
    if (room) holds_.Settled(id);
    return !room && !holds_.Released(id);
}

// Held modules are looked at again after every turn of the loop: a take of the monitor may have
// made room, and a hold may have run out.
void CoreService::RetryHeldModules() {
    holds_.ReleaseOverdue(ModuleHolds::Clock::now());
    for (uint64_t id : holds_.ModulesToRetry()) {
        auto it = connections_.find(id);
        if (it == connections_.end()) {
            holds_.Forget(id);
            continue;
        }
        Connection& c = *it->second;
        if (!ServeModuleFrames(id, c) || (c.inputEnded && !holds_.Held(id))) {
            CloseLater(id);
            continue;
        }
        Watch(id, c);
    }
}

bool CoreService::HandleModuleFrame(uint64_t id, Connection& c, const uint8_t* body, size_t size) {
    if (c.closing) return true;
    const auto type = wire::MessageType(body[0]);
    if (c.driverId == 0)
        return type == wire::MessageType::Register && RegisterModule(id, c, body, size);
    if (type == wire::MessageType::Applied) {
        uint32_t sequence = 0;
        if (!wire::DecodeApplied(body, size, &sequence)) return false;
        Answer(switches_.Applied(id, sequence));
        return true;
    }
    if (type == wire::MessageType::AttachRing) return size == 1 && AttachRing(id, c);
    return type == wire::MessageType::Trace && TraceRecords(c, body, size);
}

// The module's ring: its mapping and its event, the two descriptors of the frame.
bool CoreService::AttachRing(uint64_t id, Connection& c) {
    std::vector<int> fds = c.stream.TakeDescriptors();
    const ModuleEntry* module = modules_.Find(c.driverId);
    if (fds.size() != 2 || c.hasRing || module == nullptr) {
        for (int fd : fds) close(fd);
        return false;
    }
    std::string error;
    std::unique_ptr<ModuleRing> ring = ModuleRing::Attach(fds[0], fds[1], module->name, &error);
    if (!ring) return false;
    // Edge-triggered: the core never reads the event, whose file the module may have made
    // blocking; every signal of the module is an edge.
    epoll_event e{};
    e.events = EPOLLIN | EPOLLET;
    e.data.u64 = id | kRingEventBit;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, ring->Wake(), &e) != 0) return false;
    rings_.push_back({id, std::move(ring)});
    c.hasRing = true;
    return true;
}

// Lines go straight into the writing half while a monitor takes blocks; what does not fit waits
// in the rings, whose writers wait in turn, so that a flood runs at the monitor's pace. Without a
// monitor the queue keeps them, the newest in the dropping mode.
bool CoreService::RingAccepts(size_t size) const {
    if (delivery_.Attached()) return delivery_.Fits(size);
    return !options_.blockOnOverflow || delivery_.FreeBytes() >= size;
}

// Turns round the rings, a share from each, until every ring is empty, the delivery is full or
// kDrainBytes have moved.
// A ring whose module has gone is let go once it is empty; one that breaks its format ends its
// module.
void CoreService::DrainRings() {
    ringsMoved_ = false;
    ringsHaveMore_ = false;
    ringsBlocked_ = false;
    if (rings_.empty()) return;
    const auto accepts = [this](size_t size) { return RingAccepts(size); };
    clock_.Now();
    const size_t n = rings_.size();
    for (RingEntry& entry : rings_) entry.ring->SetUtcOffset(clock_.UtcOffset());
    std::vector<bool> finished(n, false);
    const uint64_t takenBefore = RingBytesTaken();
    bool more = true;
    while (more && RingBytesTaken() - takenBefore < kDrainBytes) {
        more = false;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (firstRing_ + i) % n;
            if (finished[at]) continue;
            RingEntry& entry = rings_[at];
            const auto drained = entry.ring->Drain(delivery_, kRingTurnBytes, accepts);
            more = more || drained == ModuleRing::Drained::Budget;
            ringsBlocked_ = ringsBlocked_ || drained == ModuleRing::Drained::Blocked;
            entry.idle = drained == ModuleRing::Drained::Empty;
            if (drained == ModuleRing::Drained::Corrupt) {
                finished[at] = true;
                if (entry.connection != 0) CloseLater(entry.connection);
            }
            if (drained == ModuleRing::Drained::Empty && entry.connection == 0) finished[at] = true;
        }
    }
    ringsMoved_ = RingBytesTaken() != takenBefore;
    ringsHaveMore_ = more;
    for (size_t i = n; i-- > 0;)
        if (finished[i] && rings_[i].connection == 0) rings_.erase(rings_.begin() + long(i));
    // The next pass starts with the next ring only when this one took lines: passes that find
    // the half full would otherwise turn the order past some rings again and again.
    if (rings_.empty()) {
        firstRing_ = 0;
    } else if (ringsMoved_) {
        firstRing_ = (firstRing_ + 1) % rings_.size();
    }
}

uint64_t CoreService::RingBytesTaken() const {
    uint64_t taken = 0;
    for (const RingEntry& entry : rings_) taken += entry.ring->BytesTaken();
    return taken;
}

// The lines a module finished before it went are still delivered, in their turn. Beyond a few
// such rings the oldest gives its lines to the queue at once, so that modules that come and go
// cannot pin the core's memory.
void CoreService::LeaveRing(uint64_t id) {
    auto it = std::find_if(rings_.begin(), rings_.end(),
                           [id](const RingEntry& e) { return e.connection == id; });
    if (it == rings_.end()) return;
    if (epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, it->ring->Wake(), nullptr);
    it->connection = 0;
    it->ring->Leave();
    if (std::count_if(rings_.begin(), rings_.end(),
                      [](const RingEntry& e) { return e.connection == 0; }) <= kMaxGoneRings)
        return;
    auto oldest = std::find_if(rings_.begin(), rings_.end(),
                               [](const RingEntry& e) { return e.connection == 0; });
    // As much as the ring holds: a process that still writes it after it left cannot keep the
    // core here.
    oldest->ring->Drain(delivery_, ring::kFileBytes, [](size_t) { return true; });
    rings_.erase(oldest);
}

bool CoreService::RegisterModule(uint64_t id, Connection& c, const uint8_t* body, size_t size) {
    wire::ModuleDefinition definition;
    wire::ControlMessage reply;
    if (!wire::DecodeRegister(body, size, &definition)) {
        reply.reason = "malformed registration";
    } else {
        reply.reason = modules_.Add(id, definition, &c.driverId);
    }
    if (reply.reason.empty()) {
        reply.type = wire::MessageType::Registered;
        reply.driverId = c.driverId;
        reply.globalDebug = modules_.GlobalDebug();
        clock_.Now();
        reply.utcOffset = clock_.UtcOffset();
        reply.overflowWaitMs =
            uint32_t((options_.blockOnOverflow ? options_.blockTimeout : kDropModeWait).count());
    } else {
        reply.type = wire::MessageType::Refused;
        c.closing = true;
    }
    Send(id, reply);
    return true;
}

bool CoreService::TraceRecords(Connection& c, const uint8_t* body, size_t size) {
    const ModuleEntry* module = modules_.Find(c.driverId);
    // Lines are kept also while no monitor is registered: the next one gets them first.
    const bool deliver = module != nullptr;
    std::string prefix;
    size_t maxText = 0;
    if (deliver) {
        prefix = module->name + ' ' + std::string(clock_.Now()) + ' ';
        maxText = MaxTextBytes(module->name.size());
    }
    std::string cut;
    size_t at = 1;
    for (size_t records = 1; at < size; ++records) {
        if (deliver && delivery_.Attached() && records % kRecordsBetweenMonitorChecks == 0)
            ServeMonitorNow();
        if (size - at < wire::kTraceRecordHeaderBytes) return false;
        const uint32_t length = platform::GetWord(body + at);
        at += wire::kTraceRecordHeaderBytes;
        if (length > size - at) return false;
        if (deliver) {
            const std::string_view text(reinterpret_cast<const char*>(body + at), length);
            ForEachTextLine(text, [&](std::string_view line) {
                delivery_.AddLine(prefix, FitLine(line, maxText, &cut));
            });
        }
        at += length;
    }
    return true;
}

// While a reply of the monitor waits for modules its socket is not read, as epoll does not watch
// it then: its requests would pile up in the core's memory.
void CoreService::ServeMonitorNow() {
    const uint64_t id = requests_.MonitorConnection();
    auto it = connections_.find(id);
    if (it == connections_.end() || switches_.Waiting(id)) return;
    Connection& c = *it->second;
    if (!ServeDevice(id, c)) {
        CloseLater(id);
        return;
    }
    Watch(id, c);
}

void CoreService::Send(uint64_t connection, const wire::ControlMessage& message) {
    auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    const bool changesSwitches =
        message.type == wire::MessageType::Debug || message.type == wire::MessageType::Category;
    if (changedModules_ != nullptr && changesSwitches &&
        std::find(changedModules_->begin(), changedModules_->end(), connection) ==
            changedModules_->end())
        changedModules_->push_back(connection);
    Connection& c = *it->second;
    std::vector<uint8_t> frame;
    wire::EncodeControl(message, &frame);
    if (!c.stream.Send(frame.data(), frame.size()) || c.stream.QueuedOutput() > kMaxQueuedOutput) {
        CloseLater(connection);
        return;
    }
    Watch(connection, c);
}

// Input is watched unless a reply waits for modules (the connection's requests are answered in
// order, so nothing more is read until then) or the module is held back; output while bytes
// wait for room.
void CoreService::Watch(uint64_t id, Connection& c) {
    if (c.inputEnded) return;
    const bool paused = switches_.Waiting(id) || holds_.Held(id);
    const uint32_t want =
        (paused ? 0 : uint32_t(EPOLLIN)) | (c.stream.QueuedOutput() > 0 ? uint32_t(EPOLLOUT) : 0);
    if (want == c.watched) return;
    epoll_event e{};
    e.events = want;
    e.data.u64 = id;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, c.stream.Fd(), &e);
    c.watched = want;
}

void CoreService::CloseLater(uint64_t id) {
    pendingClose_.push_back(id);
}

void CoreService::ClosePending() {
    for (uint64_t id : pendingClose_) Close(id);
    pendingClose_.clear();
}

void CoreService::Close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    if (epoll_ >= 0 && !c.inputEnded) epoll_ctl(epoll_, EPOLL_CTL_DEL, c.stream.Fd(), nullptr);
    const Kind kind = c.kind;
    if (kind == Kind::Module) {
        if (c.hasRing) LeaveRing(id);
        if (c.driverId != 0) modules_.Remove(c.driverId);
        holds_.Forget(id);
    } else {
        requests_.ConnectionClosed(id);
        switches_.DeviceGone(id);
    }
    connections_.erase(it);
    // A module that leaves has nothing more to apply.
    if (kind == Kind::Module) Answer(switches_.ModuleGone(id));
    if (epoll_ >= 0) WatchListeners(true);  // a descriptor is free again
}

}  // namespace nxb
