// Which counts of dropped lines the core believes of a ring: each lane's count may only grow,
// and by no more than its writer could have dropped since the ring came.
#include "core/ring_losses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using nxb::RingLosses;
using namespace std::chrono_literals;

constexpr uint64_t kAllowance = RingLosses::kStartAllowance;

struct Reading {
    std::vector<uint64_t> counts;
    std::chrono::nanoseconds after;  // the ring's attachment
    bool believed;
    uint64_t fresh;
};

struct LossCase {
    const char* what;
    std::vector<Reading> readings;  // in turn; the first not believed ends the case
};

TEST(RingLossesTest, BelievesOnlyCountsThatGrowPlausibly) {
    const LossCase cases[] = {
        {"lanes that count up", {{{0, 5, 0}, 1ms, true, 5}, {{2, 5, 7}, 2ms, true, 9}}},
        {"a count as large as the allowance at once",
         {{{kAllowance, 0, 0}, 0ns, true, kAllowance}}},
        {"a count beyond the allowance at once", {{{kAllowance + 1, 0, 0}, 0ns, false, 0}}},
        {"the allowance grows by a line a nanosecond",
         {{{kAllowance + 1000, 0, 0}, 1000ns, true, kAllowance + 1000}}},
        {"a count near the top of its word", {{{0, 0, ~uint64_t(0) - 15}, 1s, false, 0}}},
        {"a count that goes back", {{{7, 0, 0}, 1ms, true, 7}, {{3, 0, 0}, 2ms, false, 0}}},
        {"a count that goes back while another grows",
         {{{7, 7, 0}, 1ms, true, 14}, {{6, 1007, 0}, 2ms, false, 0}}},
    };
    const auto attached = RingLosses::Clock::time_point(1h);
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        RingLosses losses(3, attached);
        for (const Reading& r : c.readings) {
            uint64_t fresh = 99;
            EXPECT_EQ(losses.Take(r.counts, attached + r.after, &fresh), r.believed);
            EXPECT_EQ(fresh, r.fresh);
            if (!r.believed) break;
            EXPECT_TRUE(losses.Unchanged(r.counts));
        }
    }
}

}  // namespace
