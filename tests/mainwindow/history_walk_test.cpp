// The walk through the command history with Up and Down: newest first, the typed line kept and
// brought back, the ends of the history, an empty history, and a walk started again.
#include "mainwindow/history_walk.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mainwindow {
namespace {

const std::vector<std::string> kHistory{"newest", "middle", "oldest"};

// A key pressed in the box ('U' Up, 'D' Down, 'E' a line entered, which ends the walk) and
// what the box holds after it.
struct Step {
    char key;
    std::optional<std::string> shown;  // none: the box is left as it is
};

struct WalkCase {
    const char* name;
    std::vector<std::string> history;
    std::vector<Step> steps;
};

class HistoryWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(HistoryWalkTest, ShowsTheLinesAShellWould) {
    const WalkCase& c = GetParam();
    HistoryWalk walk;
    std::string box = "typed";
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        std::optional<std::string> shown;
        if (step.key == 'U') shown = walk.Older(c.history, box);
        if (step.key == 'D') shown = walk.Newer(c.history);
        if (step.key == 'E') walk.End();
        EXPECT_EQ(shown, step.shown) << "step " << i << " (" << step.key << ")";
        if (shown) box = *shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, HistoryWalkTest,
    ::testing::Values(
        WalkCase{
            "UpGoesNewestFirst", kHistory, {{'U', "newest"}, {'U', "middle"}, {'U', "oldest"}}},
        WalkCase{"UpStopsAtTheOldest",
                 kHistory,
                 {{'U', "newest"}, {'U', "middle"}, {'U', "oldest"}, {'U', {}}, {'D', "middle"}}},
        WalkCase{"DownPastTheNewestBringsBackTheTypedLine",
                 kHistory,
                 {{'U', "newest"}, {'U', "middle"}, {'D', "newest"}, {'D', "typed"}}},
        WalkCase{"DownWithoutAWalkLeavesTheBox", kHistory, {{'D', {}}, {'U', "newest"}}},
        WalkCase{"DownAfterTheWalkEndedLeavesTheBox",
                 kHistory,
                 {{'U', "newest"}, {'D', "typed"}, {'D', {}}}},
        WalkCase{"EmptyHistory", {}, {{'U', {}}, {'D', {}}}},
        WalkCase{"EnteringALineStartsAgainAtTheNewest",
                 kHistory,
                 {{'U', "newest"}, {'U', "middle"}, {'E', {}}, {'U', "newest"}, {'D', "middle"}}}),
    [](const ::testing::TestParamInfo<WalkCase>& walk) { return walk.param.name; });

}  // namespace
}  // namespace mainwindow
