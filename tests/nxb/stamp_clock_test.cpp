// The time stamps of trace lines: a stamp that the library reuses without reading the clock is
// always the one a read would have given, whatever the counter and the clock do.
#include "protocol/stamp_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace nxbtest {
namespace {

using nxb::StampClock;

constexpr int64_t kSecond = 1000000000;

timespec At(int64_t ns) {
    return {time_t(ns / kSecond), long(ns % kSecond)};
}

// What a read of the clock at ns gives, as the stamp shows it.
std::string Expected(int64_t ns, int32_t utcOffset) {
    const int64_t second = ns / kSecond + utcOffset;
    const int64_t ofDay = second % 86400;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d ", int(ofDay / 3600),
                  int(ofDay / 60 % 60), int(ofDay % 60), int(ns % kSecond / 1000000));
    return text;
}

std::string Text(const char* stamp) {
    return std::string(stamp, StampClock::kStampChars);
}

// A thread that traces at random moments on a counter of a fixed rate; each stamp, reused or
// read, must be the one of the moment of its call.
void Trace(double ticksPerNs, int64_t maxStepNs, uint64_t seed) {
    std::mt19937_64 random(seed);
    StampClock clock;
    int64_t now = int64_t(1700000000) * kSecond + 123456789;
    const auto counterAt = [&](int64_t ns) { return uint64_t(double(ns) * ticksPerNs); };
    int reused = 0;
    for (int call = 0; call < 200000; ++call) {
        now += int64_t(random() % uint64_t(maxStepNs + 1));
        const char* stamp = clock.Reuse(counterAt(now), 3600);
        if (stamp != nullptr) {
            ++reused;
            ASSERT_EQ(Text(stamp), Expected(now, 3600)) << "call " << call;
            continue;
        }
        // The read itself takes a while; the clock is read in its middle.
        const int64_t read = int64_t(random() % 40);
        const timespec shown = At(now + read / 2);
        EXPECT_EQ(Text(clock.Anchor(counterAt(now), counterAt(now + read), shown, 3600)),
                  Expected(now + read / 2, 3600));
        now += read;
    }
    EXPECT_GT(reused, 100000) << "the counter saves almost every read";
}

TEST(StampClockTest, ReusedStampsAreThoseOfTheClock) {
    Trace(2.6, 200, 1);
    Trace(1.0, 2000, 2);
    Trace(3.9, 50, 3);
}

TEST(StampClockTest, NoReuseBeforeTheRateIsMeasured) {
    StampClock clock;
    const int64_t start = int64_t(1700000000) * kSecond;
    EXPECT_EQ(clock.Reuse(1000, 0), nullptr);
    clock.Anchor(1000, 1010, At(start), 0);
    EXPECT_EQ(clock.Reuse(1011, 0), nullptr) << "one point measures no rate";
}

// A clock whose counter was measured at 2 ticks a nanosecond, last read at counter 3000000.
StampClock MeasuredClock() {
    StampClock clock;
    const int64_t start = int64_t(1700000000) * kSecond;
    clock.Anchor(1000000, 1000010, At(start), 0);
    clock.Anchor(3000000, 3000010, At(start + 1000000), 0);
    return clock;
}

TEST(StampClockTest, CounterThatGoesBackReadsTheClock) {
    const StampClock clock = MeasuredClock();
    ASSERT_NE(clock.Reuse(3000100, 0), nullptr);
    EXPECT_EQ(clock.Reuse(2999999, 0), nullptr);
}

TEST(StampClockTest, NewOffsetOfLocalTimeReadsTheClock) {
    const StampClock clock = MeasuredClock();
    ASSERT_NE(clock.Reuse(3000100, 0), nullptr);
    EXPECT_EQ(clock.Reuse(3000100, 3600), nullptr);
}

TEST(StampClockTest, InterruptedReadMeasuresNothing) {
    StampClock clock;
    const int64_t start = int64_t(1700000000) * kSecond;
    clock.Anchor(1000000, 1000010, At(start), 0);
    // The thread was held up in the read: the time it shows lies anywhere in between.
    clock.Anchor(3000000, 3100000, At(start + 1000000), 0);
    EXPECT_EQ(clock.Reuse(3000100, 0), nullptr);
    clock.Anchor(3200000, 3200010, At(start + 1100000), 0);
    EXPECT_EQ(clock.Reuse(3200100, 0), nullptr) << "the measure starts afresh";
}

TEST(StampClockTest, SlowerCounterIsMeasuredAtTheNextRead) {
    StampClock clock;
    const int64_t start = int64_t(1700000000) * kSecond;
    clock.Anchor(1000000, 1000010, At(start), 0);
    clock.Anchor(4000000, 4000010, At(start + 1000000), 0);  // 3 ticks a nanosecond
    // The counter now runs at 1 tick a nanosecond: the stamp of the read is good for at most
    // the ticks the old rate promised, and the next read measures the new rate.
    const timespec shown = At(start + 2000000);
    clock.Anchor(5000000, 5000010, shown, 0);
    EXPECT_NE(clock.Reuse(5000100, 0), nullptr);
    EXPECT_EQ(clock.Reuse(5000000 + 1000000, 0), nullptr) << "a millisecond at the new rate";
}

}  // namespace
}  // namespace nxbtest
