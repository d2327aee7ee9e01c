#include "core/core_service.h"

#include <sched.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/brief_spin.h"
#include "base/nxb_dir.h"

namespace nxb {
namespace {

// Between the host's listeners and its connections.
constexpr uint64_t kSignalToken = 8;
constexpr uint64_t kImportToken = 9;
constexpr uint64_t kControlToken = 10;
static_assert(kSignalToken > 3 && kControlToken < ConnectionHost::kFirstConnectionToken);

// Connections kept for each device socket, so that modules, however many, never lock the
// monitor and the tools out.
constexpr size_t kDeviceReserve = 8;

std::vector<ListenerSetup> Listeners(ClientPort& monitor, ClientPort& modules) {
    return {
        {platform::kNtSocketName, &monitor, int(DeviceForm::Nt), MonitorPort::kReadBytes, true,
         kDeviceReserve},
        {platform::kVxdSocketName, &monitor, int(DeviceForm::Vxd), MonitorPort::kReadBytes, true,
         kDeviceReserve},
        {platform::kClientSocketName, &modules, 0, ModulePort::kReadBytes, false, 0, true},
    };
}

bool EventCame(uint64_t token, const epoll_event* events, int count) {
    for (int i = 0; i < count; ++i)
        if (events[i].data.u64 == token) return true;
    return false;
}

}  // namespace

CoreService::CoreService(std::string directory, const CoreOptions& options, CoreTaps taps,
                         CoreFeeds feeds)
    : halves_(HalfWriter::kDefaultQueueBytes, [this] { return clock_.Now(); }),
      host_(std::move(directory), options.maxConnections, poll_),
      pump_(halves_, clock_, poll_, host_, taps.lines),
      modules_(host_, pump_, clock_, options),
      monitor_(modules_.Modules(), halves_, host_, modules_, pump_),
      proxies_(modules_.Modules(), halves_, feeds.imports, modules_),
      control_(modules_.Modules(), feeds.control),
      feeds_(feeds) {
    modules_.AnswerTo(monitor_);
    modules_.ForwardTo(proxies_);
    modules_.Modules().SetWatch(taps.modules);
}

CoreService::~CoreService() {
    Shutdown();
}

std::string CoreService::Listen() {
    return host_.Listen(Listeners(monitor_, modules_));
}

sigset_t CoreService::StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

std::string CoreService::Run() {
    const sigset_t mask = StopSignals();
    signals_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (!poll_.Open() || signals_ < 0)
        return std::string("cannot set up the event loop: ") + std::strerror(errno);
    host_.WatchListeners();
    poll_.Add(signals_, kSignalToken, EPOLLIN);
    if (feeds_.imports != nullptr)
        poll_.Add(feeds_.imports->WakeDescriptor(), kImportToken, EPOLLIN);
    if (feeds_.control != nullptr)
        poll_.Add(feeds_.control->WakeDescriptor(), kControlToken, EPOLLIN);

    epoll_event events[64];
    for (;;) {
        const int n = WaitForEvents(events, 64);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string("epoll_wait: ") + std::strerror(errno);
        }
        if (n == 0) host_.Idle();
        if (EventCame(kSignalToken, events, n)) return {};
        // The monitor first: its requests, above all the trace hand-over, must not wait
        // behind a flood of module lines.
        monitor_.ServeRequest();
        host_.ServeEvents(events, n);
        host_.DropUnregistered();
        modules_.ExpireSwitchWaits();
        if (EventCame(kImportToken, events, n)) proxies_.Serve();
        if (EventCame(kControlToken, events, n)) control_.Serve();
        pump_.Drain();
        // The monitor hears of a block once this turn has written what there was and the block
        // is worth taking, so that it takes blocks well filled.
        halves_.AnnounceText(pump_.Moved());
        host_.ClosePending();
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
    if (wait == 0 || pump_.HasMore()) return poll_.Wait(events, size, 0);
    int n = 0;
    bool linesCame = false;
    bool requestCame = false;
    if (HandOverBusy()) {
        int look = 0;
        platform::SpinBriefly([&] {
            linesCame = pump_.IdleRingHasLines();
            if (linesCame || (requestCame = monitor_.RequestCame())) return true;
            ++look;
            if (look % kLooksPerEventCheck == 0 && (n = poll_.Wait(events, size, 0)) != 0)
                return true;
            if (look % kLooksPerYield == 0) sched_yield();
            return false;
        });
    }
    if (n != 0 || linesCame || requestCame) return n;
    if (!pump_.Asleep()) return poll_.Wait(events, size, 0);
    // No more lines came while the loop watched: the monitor gets what there is before the
    // core sleeps.
    halves_.SignalText();
    return poll_.Wait(events, size, wait);
}

bool CoreService::HandOverBusy() const {
    return halves_.Attached() && (!halves_.HalfEmpty() || pump_.Moved());
}

// How long the loop may sleep: until the next switch bound runs out, or a while when the
// listeners rest; else until something happens.
int CoreService::WaitMilliseconds() const {
    int wait = -1;
    for (int limit : {modules_.MillisecondsToNextBound(), host_.MillisecondsToRetry()})
        if (limit >= 0 && (wait < 0 || limit < wait)) wait = limit;
    return wait;
}

void CoreService::Shutdown() {
    host_.Shutdown();
    if (signals_ >= 0) close(signals_);
    signals_ = -1;
    poll_.Close();
}

}  // namespace nxb
