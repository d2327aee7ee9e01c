/*
 * Checks FitOntoScreens, which takes a window rectangle and the screen rectangles and returns
 * where the window goes. Rectangles here are {left, top, width, height}, since the right screen
 * starts at 1920, where the left one ends. Each case gives the window, the screens present and the
 * rectangle expected back.
 */
#include "mainwindow/screen_fit.h"

#include <gtest/gtest.h>

namespace mainwindow {
namespace {

struct FitCase {
    const char* name;
    WindowRect window;
    std::vector<WindowRect> screens;
    WindowRect expected;
};

// Two screens side by side: 0..1920 and 1920..3200 across, of different heights.
const WindowRect kLeftScreen{0, 0, 1920, 1080};
const WindowRect kRightScreen{1920, 0, 1280, 1024};

class ScreenFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenFitTest, KeepsReachableWindowsAndBringsBackTheOthers) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitOntoScreens(c.window, c.screens), c.expected);
}

// At 1868 a 300-wide window still shows 52 px on the left screen and stays put. At 1900 it shows
// only 20 px and moves to 1920 - 300 = 1620. At 4000 it is past the right screen's end at 3200 and
// moves to 3200 - 300 = 2900. A 4000 x 3000 window becomes the 1920 x 1080 screen. With no screens
// the window comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFitTest,
    testing::Values(
        FitCase{"InsideStaysPut", {200, 150, 300, 400}, {kLeftScreen}, {200, 150, 300, 400}},
        FitCase{"MostlyOffButGrabbableStays",
                {1900 - 32, 500, 300, 400},
                {kLeftScreen},
                {1868, 500, 300, 400}},
        FitCase{
            "TooLittleShownMovesIn", {1900, 500, 300, 400}, {kLeftScreen}, {1620, 500, 300, 400}},
        FitCase{"FarRightComesToTheRightEdge",
                {5000, 300, 200, 200},
                {kLeftScreen},
                {1720, 300, 200, 200}},
        FitCase{"AboveAndLeftComesToTheCorner",
                {-4000, -4000, 200, 100},
                {kLeftScreen},
                {0, 0, 200, 100}},
        FitCase{"OnTheSecondScreenStays",
                {2500, 600, 300, 300},
                {kLeftScreen, kRightScreen},
                {2500, 600, 300, 300}},
        FitCase{"GoneSecondScreenFallsToTheNearest",
                {2500, 600, 300, 300},
                {kLeftScreen},
                {1620, 600, 300, 300}},
        FitCase{"NearestOfTwoScreensTakesIt",
                {4000, 100, 300, 300},
                {kLeftScreen, kRightScreen},
                {2900, 100, 300, 300}},
        FitCase{"LargerThanTheScreenShrinks",
                {-50000, 0, 4000, 3000},
                {kLeftScreen},
                {0, 0, 1920, 1080}},
        FitCase{
            "SmallWindowFullyShownStays", {1900, 10, 16, 16}, {kLeftScreen}, {1900, 10, 16, 16}},
        FitCase{"NoScreensLeavesItAlone", {-9000, -9000, 100, 100}, {}, {-9000, -9000, 100, 100}}),
    [](const testing::TestParamInfo<FitCase>& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace mainwindow
