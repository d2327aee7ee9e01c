#pragma once
// The monitor's ready event as the core signals it. The monitor shares the event's open file
// description, so it can make writes to it blocking and fill its counter; the core must never
// wait for that, or no other client would be served. A signal the counter cannot take is
// skipped: a counter that full is a set event anyway. A write that blocks all the same, because
// the monitor filled the counter between the look and the write, is cut off by a timer; one cut
// off while the counter could take it (this thread was held up) is tried again, a few times.
#include <time.h>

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
    bool CounterTakesOne() const;
    void ArmTimer(long nanoseconds);

    int fd_;
    timer_t timer_{};
    bool hasTimer_ = false;
};

}  // namespace nxb
