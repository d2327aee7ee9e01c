#pragma once
// The monitor's ready event as the core signals it. The monitor shares the event's open file
// description, so it can make writes to it blocking and fill its counter; the core must never
// wait for that, or no other client would be served. A signal the counter cannot take is
// skipped: a counter that full is a set event anyway. A write that blocks all the same is cut
// off by a timer; one cut off while the counter could take it (this thread was held up) is tried
// again, a few times.
//
// A trace flood signals tens of thousands of times a second, and every system call counts then:
// the look at the counter is made only once a write of this monitor has been cut off, and the
// timer stays armed from one signal to the next, set again only when little of it is left. It
// may thus go off after a write, while the core does other work; the core's system calls all
// take the interruption in their stride.
#include <time.h>

#include <chrono>

namespace nxb {

class MonitorEvent {
  public:
    // Takes ownership of fd. Signal() must be called on the thread that made this object.
    explicit MonitorEvent(int fd);
    ~MonitorEvent();
    MonitorEvent(const MonitorEvent&) = delete;
    MonitorEvent& operator=(const MonitorEvent&) = delete;

    void Signal();

  private:
    using Clock = std::chrono::steady_clock;

    bool CounterTakesOne() const;
    void GuardWrite();
    void ArmTimer(long nanoseconds);

    int fd_;
    timer_t timer_{};
    bool hasTimer_ = false;
    Clock::time_point guardedUntil_{};  // when the armed timer goes off
    bool lookFirst_ = false;            // a write of this monitor has been cut off
};

}  // namespace nxb
