// The limit on registry refreshes for unknown first words: the times a refresh is asked for,
// and which of them may run.
#include "commands/registry_refresh_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// asksAtMs and allowed pair up by index, one answer per ask, and the two vectors are compared
// whole, so both must have the same length.
struct Case {
    std::string name;
    std::vector<int> asksAtMs;
    std::vector<bool> allowed;
};

class RegistryRefreshLimitTest : public ::testing::TestWithParam<Case> {};

// Every ask is placed at an offset from one start instant instead of the real clock, so the
// answers depend only on the offsets. In the flood case 199 ms is refused and 200 ms allowed, and
// 210 ms passes after refusals at 150 and 190, so the cases expect a 200 ms gap counted from the
// last allowed ask.
TEST_P(RegistryRefreshLimitTest, AllowsAtMostOneRefreshPerGap) {
    commands::RegistryRefreshLimit limit;
    const auto start = commands::RegistryRefreshLimit::Clock::now();
    std::vector<bool> allowed;
    for (int at : GetParam().asksAtMs)
        allowed.push_back(limit.Allow(start + std::chrono::milliseconds(at)));
    EXPECT_EQ(allowed, GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRefreshLimitTest,
    ::testing::Values(
        Case{"FirstAskRunsAtOnce", {0}, {true}},
        Case{"AFloodRunsFivePerSecond",
             {0, 1, 50, 199, 200, 201, 399, 400, 600, 800, 999, 1000},
             {true, false, false, false, true, false, false, true, true, true, false, true}},
        Case{"RefusedAsksDoNotPushTheNextOneBack", {0, 150, 190, 210}, {true, false, false, true}},
        Case{"RareAsksAllRun", {0, 5000, 10000}, {true, true, true}}),
    [](const ::testing::TestParamInfo<Case>& c) { return c.param.name; });

}  // namespace
