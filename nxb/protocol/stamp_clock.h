#pragma once
// The time stamp of a trace line, "HH:MM:SS,mmm ": the millisecond of the realtime clock at the
// trace call, in the core's local time. A module that traces at full rate makes ten thousand
// lines in a millisecond, and on a virtual machine reading the clock costs a trace call as much
// as the rest of its work. So a thread reads the clock, and for the lines that follow within the
// same millisecond it only asks the processor's cycle counter whether that millisecond can still
// be running, which costs a fraction of a clock read. The counter never gives a time: each stamp
// is a millisecond that the clock itself showed, and it is reused only while the counter shows
// that less time has passed since the read than the millisecond had left, with a margin. The
// counter's rate is measured against the clock at every read, a millisecond or more apart, so
// that the margin need only cover the error of the measurement. A read that took long (the thread
// was interrupted) measures nothing, and a counter that went back, or a thread that changed its
// offset of local time, reads the clock again.
//
// What is left: a step of the clock (settimeofday, a leap second) shows in the stamps up to one
// millisecond later than it would with a read per line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace nxb {

class StampClock {
  public:
    static constexpr size_t kStampChars = 13;  // "HH:MM:SS,mmm "

    // The processor's cycle counter, or 0 where there is none: every call then reads the clock.
    static uint64_t Counter() {
#if defined(__x86_64__) || defined(__i386__)
        return __builtin_ia32_rdtsc();
#else
        return 0;
#endif
    }

    // The stamp of the millisecond last read, when the counter (read now) shows that it still
    // runs; else null, and the caller reads the clock and calls Anchor().
    const char* Reuse(uint64_t counter, int32_t utcOffset) const {
        return counter - anchor_ < span_ && utcOffset == offset_ ? text_ : nullptr;
    }

    // The clock showed now, read between the counter values before and after; utcOffset: local
    // time minus UTC in seconds. Gives the stamp of now.
    const char* Anchor(uint64_t before, uint64_t after, const timespec& now, int32_t utcOffset) {
        const int64_t second = int64_t(now.tv_sec) + utcOffset;
        if (second != shownSecond_) {
            const int64_t ofDay = (second % 86400 + 86400) % 86400;
            char clock[16];
            std::snprintf(clock, sizeof clock, "%02d:%02d:%02d,", int(ofDay / 3600),
                          int(ofDay / 60 % 60), int(ofDay % 60));
            for (int i = 0; i < 9; ++i) text_[i] = clock[i];
            shownSecond_ = second;
        }
        const unsigned ms = unsigned(now.tv_nsec / 1000000);
        text_[9] = char('0' + ms / 100);
        text_[10] = char('0' + ms / 10 % 10);
        text_[11] = char('0' + ms % 10);
        text_[12] = ' ';
        offset_ = utcOffset;
        anchor_ = before;
        span_ = 0;
        Measure(before, after, int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
        const int64_t left = 1000000 - int64_t(now.tv_nsec % 1000000) - kGuardNs;
        if (ticksPerNs_ > 0 && left > 0) span_ = uint64_t(double(left) * ticksPerNs_);
        return text_;
    }

  private:
    // A read that took longer than this many counter ticks was interrupted: its time lies
    // somewhere in between, too far from the counter to measure the rate by.
    static constexpr uint64_t kMaxReadTicks = 4096;
    // The rate is measured over at least this long, so that the uncertainty of each point (the
    // ticks of one read) stays below a thousandth of it.
    static constexpr int64_t kMinMeasureNs = 500000;
    static constexpr int64_t kMaxMeasureNs = int64_t(10) * 1000000000;
    // The counter ticks assumed per nanosecond fall short of the measured ones by this share,
    // and the millisecond is taken to end this much earlier: the counter may be read a little
    // ahead of the instructions before it.
    static constexpr double kRateMargin = 1.0 / 32;
    static constexpr int64_t kGuardNs = 2000;

    void Measure(uint64_t before, uint64_t after, int64_t ns) {
        if (before == 0 || after - before > kMaxReadTicks) {
            ticksPerNs_ = 0;  // no point to measure from: the next read starts afresh
            measuredAt_ = 0;
            return;
        }
        if (measuredAt_ == 0) {
            measuredAt_ = before;
            measuredNs_ = ns;
            return;
        }
        const int64_t elapsed = ns - measuredNs_;
        if (elapsed < kMinMeasureNs && elapsed >= 0 && before > measuredAt_) return;  // too close
        if (elapsed > kMaxMeasureNs || elapsed < 0 || before <= measuredAt_) {
            ticksPerNs_ = 0;
        } else {
            ticksPerNs_ = double(before - measuredAt_) / double(elapsed) * (1 - kRateMargin);
        }
        measuredAt_ = before;
        measuredNs_ = ns;
    }

    uint64_t anchor_ = 0;
    uint64_t span_ = 0;  // counter ticks from anchor_ within which the stamp holds
    int32_t offset_ = 0;
    int64_t shownSecond_ = -1;
    uint64_t measuredAt_ = 0;  // the counter at the last point the rate is measured from
    int64_t measuredNs_ = 0;
    double ticksPerNs_ = 0;  // 0: not known
    char text_[kStampChars] = {};
};

}  // namespace nxb
