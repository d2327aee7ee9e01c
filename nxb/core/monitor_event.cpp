#include "core/monitor_event.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace nxb {
namespace {

// Long enough for any write the kernel can complete at once, short enough that a monitor that
// plays with its event costs the other clients no more than a moment.
constexpr std::chrono::nanoseconds kWriteLimit{10'000'000};
// Each attempt costs at most the limit, so a monitor that keeps refilling its counter between
// the look and the write holds the core up for no longer than this many limits a signal.
constexpr int kAttempts = 8;

void Interrupt(int) {}

// The timer's signal only ends the blocked write (no SA_RESTART); its handler does nothing.
int InterruptSignal() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = Interrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGRTMIN, &action, nullptr);
    });
    return SIGRTMIN;
}

}  // namespace

MonitorEvent::MonitorEvent(int fd) : fd_(fd) {
    sigevent notify{};
    notify.sigev_notify = SIGEV_THREAD_ID;
    notify.sigev_signo = InterruptSignal();
    notify._sigev_un._tid = pid_t(syscall(SYS_gettid));  // glibc 2.36 has no name for it
    hasTimer_ = timer_create(CLOCK_MONOTONIC, &notify, &timer_) == 0;
}

MonitorEvent::~MonitorEvent() {
    if (hasTimer_) timer_delete(timer_);
    close(fd_);
}

bool MonitorEvent::CounterTakesOne() const {
    pollfd p{fd_, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && (p.revents & POLLOUT) != 0;
}

void MonitorEvent::ArmTimer(long nanoseconds) {
    itimerspec when{};
    when.it_value.tv_nsec = nanoseconds;
    timer_settime(timer_, 0, &when, nullptr);
}

// The timer is set again once less than half of its limit is left, so that a write never waits
// longer than the limit.
void MonitorEvent::GuardWrite() {
    if (!hasTimer_) return;
    const Clock::time_point now = Clock::now();
    if (guardedUntil_ - now > kWriteLimit / 2) return;
    ArmTimer(long(kWriteLimit.count()));
    guardedUntil_ = now + kWriteLimit;
}

void MonitorEvent::Signal() {
    const uint64_t one = 1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (lookFirst_ && !CounterTakesOne()) return;  // a counter that full is a set event
        GuardWrite();
        const ssize_t n = write(fd_, &one, sizeof one);
        if (n == ssize_t(sizeof one) || errno != EINTR) return;
        // Cut off: the monitor filled the counter, which the next look sees, or this thread was
        // held up past the limit on a busy machine, and then the signal must not be lost.
        lookFirst_ = true;
        guardedUntil_ = {};
    }
}

}  // namespace nxb
