// The sizing docking bar's geometry: sizes from the panel, insets and sizing edge by side,
// the gripper strip, hit testing, the edge drag and the floating minimum.
#include "mainwindow/sizing_bar_geometry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mainwindow {

// These printers let gtest show the values in failure messages. They sit directly in mainwindow,
// not in the unnamed namespace, so argument-dependent lookup finds them. BarRect prints as its
// left, top, right and bottom edges.
std::ostream& operator<<(std::ostream& out, const BarRect& r) {
    return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
std::ostream& operator<<(std::ostream& out, const BarSize& s) {
    return out << s.width << "x" << s.height;
}

namespace {

// Starts floating, as ForPanel does in the test below, and docks at side. The default 100 x 80
// panel gives the 109 and 89 thicknesses the cases below use.
SizingBarGeometry Docked(DockSide side, BarSize panel = {100, 80}) {
    SizingBarGeometry geometry = SizingBarGeometry::ForPanel(panel);
    geometry.SetSide(side);
    return geometry;
}

// floating, horizontal and vertical are the sizes expected from a bar made for panel.
struct PanelCase {
    BarSize panel;
    BarSize floating;
    BarSize horizontal;
    BarSize vertical;
};

class PanelSizeTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelSizeTest, FloatingIsThePanelDockedAddsEdgeAndBorder) {
    const SizingBarGeometry geometry = SizingBarGeometry::ForPanel(GetParam().panel);
    EXPECT_EQ(geometry.FloatingSize(), GetParam().floating);
    EXPECT_EQ(geometry.HorizontalSize(), GetParam().horizontal);
    EXPECT_EQ(geometry.VerticalSize(), GetParam().vertical);
}

// Docking adds 9 across the bar's thickness and nothing along it: 80 becomes 89 high when
// horizontal, 100 becomes 109 wide when vertical. This holds even for a 1 x 1 panel. The 9 matches
// the 3 and 6 insets on either side of the bar in SideLayoutTest.
INSTANTIATE_TEST_SUITE_P(Panels, PanelSizeTest,
                         ::testing::Values(PanelCase{{100, 80}, {100, 80}, {100, 89}, {109, 80}},
                                           PanelCase{{250, 40}, {250, 40}, {250, 49}, {259, 40}},
                                           PanelCase{{1, 1}, {1, 1}, {1, 10}, {10, 1}}));

// The floating bar has thickness 0, and SetThickness does nothing to its docked sizes. Horizontal
// and vertical thicknesses are kept apart: 120 set while docked Top changes only the horizontal
// size. 140 set while docked Left changes only the vertical size.
TEST(SizingBarGeometryTest, PreferredSizeAndThicknessFollowTheSide) {
    SizingBarGeometry geometry = SizingBarGeometry::ForPanel({100, 80});
    EXPECT_EQ(geometry.Side(), DockSide::Floating);
    EXPECT_EQ(geometry.PreferredSize(), (BarSize{100, 80}));
    EXPECT_EQ(geometry.Thickness(), 0);
    geometry.SetThickness(500);  // floating: nothing to set
    EXPECT_EQ(geometry.HorizontalSize(), (BarSize{100, 89}));
    EXPECT_EQ(geometry.VerticalSize(), (BarSize{109, 80}));

    // Top and Bottom both prefer the horizontal size, and their thickness is its height, 89 at
    // first.
    for (DockSide side : {DockSide::Top, DockSide::Bottom}) {
        geometry.SetSide(side);
        EXPECT_EQ(geometry.PreferredSize(), geometry.HorizontalSize());
        EXPECT_EQ(geometry.Thickness(), geometry.HorizontalSize().height);
    }
    geometry.SetThickness(120);
    EXPECT_EQ(geometry.HorizontalSize(), (BarSize{100, 120}));
    for (DockSide side : {DockSide::Left, DockSide::Right}) {
        geometry.SetSide(side);
        EXPECT_EQ(geometry.PreferredSize(), geometry.VerticalSize());
        // The 120 set while docked across leaves the vertical thickness at the panel's 100 + 9.
        EXPECT_EQ(geometry.Thickness(), 109);
    }
    geometry.SetThickness(140);
    EXPECT_EQ(geometry.VerticalSize(), (BarSize{140, 80}));
    // The horizontal size still holds the 120 set earlier.
    EXPECT_EQ(geometry.HorizontalSize(), (BarSize{100, 120}));
}

// client gives the insets with the gripper strip and besideGripper gives them without it. Insets
// are read as left, top, right, bottom, as the edge rectangles confirm.
struct SideCase {
    DockSide side;
    BarInsets client;
    BarInsets besideGripper;
    BarRect edge;  // of a bar 150 x 300
};

class SideLayoutTest : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideLayoutTest, InsetsAndEdgeFaceTheFramesCentre) {
    const SizingBarGeometry geometry = Docked(GetParam().side);
    EXPECT_EQ(geometry.ClientInsets(), GetParam().client);
    EXPECT_EQ(geometry.ClientInsetsBesideGripper(), GetParam().besideGripper);
    EXPECT_EQ(geometry.SizingEdge({150, 300}), GetParam().edge);
}

// The 6-px sizing edge lies on the side facing the frame's centre. It spans 294..300 at the bottom
// of a Top bar, 144..150 at the right of a Left bar, 0..6 at the left of a Right bar and 0..6 at
// the top of a Bottom bar. Beside the gripper, the 20 taken by the strip becomes 0. A floating bar
// has no insets and an empty edge.
INSTANTIATE_TEST_SUITE_P(
    Sides, SideLayoutTest,
    ::testing::Values(SideCase{DockSide::Top, {20, 3, 3, 6}, {0, 3, 3, 6}, {0, 294, 150, 300}},
                      SideCase{DockSide::Left, {3, 20, 6, 3}, {3, 0, 6, 3}, {144, 0, 150, 300}},
                      SideCase{DockSide::Right, {6, 20, 3, 3}, {6, 0, 3, 3}, {0, 0, 6, 300}},
                      SideCase{DockSide::Bottom, {20, 6, 3, 3}, {0, 6, 3, 3}, {0, 0, 150, 6}},
                      SideCase{DockSide::Floating, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));

// The layout Gripper must return for a bar of size bar docked at side.
struct GripperCase {
    DockSide side;
    BarSize bar;
    GripperLayout expected;
};

class GripperLayoutTest : public ::testing::TestWithParam<GripperCase> {};

// Compares field by field so a failure names the part that moved.
TEST_P(GripperLayoutTest, StripAtTheTopEndDownAndAtTheLeftEndAcross) {
    const GripperLayout layout = Docked(GetParam().side).Gripper(GetParam().bar);
    const GripperLayout& expected = GetParam().expected;
    EXPECT_EQ(layout.gripper, expected.gripper);
    EXPECT_EQ(layout.hideButton, expected.hideButton);
    EXPECT_EQ(layout.floatButton, expected.floatButton);
    EXPECT_EQ(layout.upperLine, expected.upperLine);
    EXPECT_EQ(layout.lowerLine, expected.lowerLine);
}

// Down: buttons of 11 x 11 at the right end, float left of hide. Across: 12 x 12 at the
// top end, float below hide.
const GripperLayout kDownLayout{
    {0, 0, 110, 20}, {129, 7, 140, 18}, {116, 7, 127, 18}, {10, 10, 112, 13}, {10, 14, 112, 17}};
// In a 150 x 300 bar docked across, the strip is x 0..20 from y 40 to 300. Hide is at y 10..22 and
// float right below at 23..35. The grip lines are 10..13 and 14..17 across, from 38 to 290. In the
// down layout, hide at x 129..140 and float at 116..127 leave a 2-px gap.
const GripperLayout kAcrossLayout{
    {0, 40, 20, 300}, {7, 10, 19, 22}, {7, 23, 19, 35}, {10, 38, 13, 290}, {14, 38, 17, 290}};

// Left and Right share one layout, and so do Top and Bottom, although their insets and edges
// differ by side. A floating bar gets an all-empty layout.
INSTANTIATE_TEST_SUITE_P(Sides, GripperLayoutTest,
                         ::testing::Values(GripperCase{DockSide::Left, {150, 300}, kDownLayout},
                                           GripperCase{DockSide::Right, {150, 300}, kDownLayout},
                                           GripperCase{DockSide::Top, {150, 300}, kAcrossLayout},
                                           GripperCase{DockSide::Bottom, {150, 300}, kAcrossLayout},
                                           GripperCase{DockSide::Floating, {150, 300}, {}}));

// A 150 x 20 caption is all gripper. Its buttons sit where the down layout puts them in a 150-wide
// bar, and it has no grip lines.
TEST(SizingBarGeometryTest, FloatingCaptionSpansTheTopWithTheButtonsAtTheRight) {
    const GripperLayout caption = SizingBarGeometry::FloatingCaption({150, 20});
    EXPECT_EQ(caption.gripper, (BarRect{0, 0, 150, 20}));
    EXPECT_EQ(caption.hideButton, kDownLayout.hideButton);
    EXPECT_EQ(caption.floatButton, kDownLayout.floatButton);
    EXPECT_TRUE(caption.upperLine.IsEmpty());
    EXPECT_TRUE(caption.lowerLine.IsEmpty());
}

// expected is what HitTest must report at point for a bar docked at side.
struct HitCase {
    const char* name;
    DockSide side;
    BarPoint point;  // in a bar of 150 x 300
    BarHit expected;
};

class HitTestTest : public ::testing::TestWithParam<HitCase> {};

// The bar is docked with the default panel but hit-tested at 150 x 300, the size the layouts above
// use.
TEST_P(HitTestTest, ButtonsThenGripperThenEdge) {
    EXPECT_EQ(Docked(GetParam().side).HitTest(GetParam().point, {150, 300}), GetParam().expected);
}

// Rectangles hold their left and top edges but not their right and bottom ones. So (139, 17) is on
// hide {129, 7, 140, 18}, while (110, 10) misses gripper {0, 0, 110, 20} and (150, 150) misses
// edge 144..150. (128, 10) falls in the gap between the buttons. Where strip and edge overlap, as
// at Right (2, 5) and Top (10, 297), the gripper wins. Top (10, 39) lies above the strip's y 40
// and hits nothing, although the grip lines start at 38.
INSTANTIATE_TEST_SUITE_P(
    Points, HitTestTest,
    ::testing::Values(HitCase{"LeftHide", DockSide::Left, {129, 7}, BarHit::Hide},
                      HitCase{"LeftHideLastPixel", DockSide::Left, {139, 17}, BarHit::Hide},
                      HitCase{"LeftBetweenButtons", DockSide::Left, {128, 10}, BarHit::None},
                      HitCase{"LeftFloat", DockSide::Left, {116, 17}, BarHit::Float},
                      HitCase{"LeftGripper", DockSide::Left, {0, 0}, BarHit::Gripper},
                      HitCase{"LeftGripperEnd", DockSide::Left, {110, 10}, BarHit::None},
                      HitCase{"LeftBelowStrip", DockSide::Left, {50, 20}, BarHit::None},
                      HitCase{"LeftEdge", DockSide::Left, {144, 150}, BarHit::SizingEdge},
                      HitCase{"LeftEdgeBesideStrip", DockSide::Left, {149, 0}, BarHit::SizingEdge},
                      HitCase{"LeftOutside", DockSide::Left, {150, 150}, BarHit::None},
                      // The gripper takes the corner it shares with the edge.
                      HitCase{"RightGripperOverEdge", DockSide::Right, {2, 5}, BarHit::Gripper},
                      HitCase{"RightEdge", DockSide::Right, {5, 20}, BarHit::SizingEdge},
                      HitCase{"TopGripperOverEdge", DockSide::Top, {10, 297}, BarHit::Gripper},
                      HitCase{"TopEdge", DockSide::Top, {20, 297}, BarHit::SizingEdge},
                      HitCase{"TopHide", DockSide::Top, {18, 21}, BarHit::Hide},
                      HitCase{"TopFloat", DockSide::Top, {7, 23}, BarHit::Float},
                      HitCase{"TopAboveGripper", DockSide::Top, {10, 39}, BarHit::None},
                      HitCase{"BottomEdge", DockSide::Bottom, {0, 5}, BarHit::SizingEdge},
                      HitCase{"BottomGripper", DockSide::Bottom, {19, 40}, BarHit::Gripper},
                      HitCase{"Floating", DockSide::Floating, {130, 10}, BarHit::None}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// bar is the size when the drag starts, mouse is the one move, frame is the size given at the
// release, and thickness is the result.
struct DragCase {
    const char* name;
    DockSide side;
    BarSize bar;
    BarPoint mouse;
    BarSize frame;
    int thickness;  // after the release; it starts at 109 down, 89 across
};

class EdgeDragTest : public ::testing::TestWithParam<DragCase> {};

// The thickness changes by how far the mouse moved from the edge's centre. Left x 146 is 40 past
// centre 106, so 109 grows to 149. Right x -37 is 40 before centre 3, also 149. Bottom y -17 is 20
// above centre 3, so 89 grows to 109. The far cases stop at 32 or at 709 and 489: the 600 frame
// width plus the starting 109, and the 400 frame height plus 89.
TEST_P(EdgeDragTest, ThicknessFollowsTheLineWithinBounds) {
    SizingBarGeometry geometry = Docked(GetParam().side);
    ASSERT_TRUE(geometry.BeginEdgeDrag(GetParam().bar));
    EXPECT_TRUE(geometry.Dragging());
    geometry.MoveEdgeDrag(GetParam().mouse);
    EXPECT_EQ(geometry.EndEdgeDrag(GetParam().frame), GetParam().thickness);
    EXPECT_EQ(geometry.Thickness(), GetParam().thickness);
    EXPECT_FALSE(geometry.Dragging());
    EXPECT_TRUE(geometry.DragLine().IsEmpty());
}

// Edge centres: left 106, right 3 (of a bar 109 wide), top 86, bottom 3 (of a bar 89 high).
INSTANTIATE_TEST_SUITE_P(
    Drags, EdgeDragTest,
    ::testing::Values(
        DragCase{"LeftWider", DockSide::Left, {109, 300}, {146, 7}, {600, 400}, 149},
        DragCase{"LeftNarrower", DockSide::Left, {109, 300}, {86, 290}, {600, 400}, 89},
        DragCase{"LeftFarLeftStopsAt32", DockSide::Left, {109, 300}, {-5000, 0}, {600, 400}, 32},
        DragCase{"LeftFarRightStopsAtFrameWidth",
                 DockSide::Left,
                 {109, 300},
                 {9000, 0},
                 {600, 400},
                 709},
        DragCase{"LeftNotMoved", DockSide::Left, {109, 300}, {106, 0}, {600, 400}, 109},
        DragCase{"RightWider", DockSide::Right, {109, 300}, {-37, 0}, {600, 400}, 149},
        DragCase{"RightFarRightStopsAt32", DockSide::Right, {109, 300}, {900, 0}, {600, 400}, 32},
        DragCase{"TopTaller", DockSide::Top, {400, 89}, {0, 126}, {600, 400}, 129},
        DragCase{
            "TopFarDownStopsAtFrameHeight", DockSide::Top, {400, 89}, {0, 999}, {600, 400}, 489},
        DragCase{"BottomTaller", DockSide::Bottom, {400, 89}, {3, -17}, {600, 400}, 109},
        DragCase{"BottomFarDownStopsAt32", DockSide::Bottom, {400, 89}, {0, 5000}, {600, 400}, 32},
        // The lower bound wins over an upper bound below it.
        DragCase{"FrameSmallerThanMinimum", DockSide::Left, {109, 300}, {-90, 0}, {0, 0}, 32}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The drag line is the 6-px edge, shortened by 4 to 296 when the bar is docked down. It moves only
// across the bar. Left x 106 keeps centre 106, so Move returns false. x 50 centres the line at
// 47..53. For the Bottom bar the line spans the full 400, and y -100 puts it at -103..-97.
TEST(SizingBarGeometryTest, DragLineIsTheEdgeShortenedDownAndMovesAcrossItOnly) {
    SizingBarGeometry down = Docked(DockSide::Left);
    ASSERT_TRUE(down.BeginEdgeDrag({109, 300}));
    EXPECT_EQ(down.DragLine(), (BarRect{103, 0, 109, 296}));
    EXPECT_FALSE(down.MoveEdgeDrag({106, 250}));  // along the edge: the line stays
    EXPECT_TRUE(down.MoveEdgeDrag({50, 250}));
    EXPECT_EQ(down.DragLine(), (BarRect{47, 0, 53, 296}));

    SizingBarGeometry across = Docked(DockSide::Bottom);
    ASSERT_TRUE(across.BeginEdgeDrag({400, 89}));
    EXPECT_EQ(across.DragLine(), (BarRect{0, 0, 400, 6}));
    EXPECT_TRUE(across.MoveEdgeDrag({5, -100}));
    EXPECT_EQ(across.DragLine(), (BarRect{0, -103, 400, -97}));
}

// Uses a 300 x 300 bar so every side has an edge, and moves far enough that the line changes.
// After CancelEdgeDrag, neither a move nor the release applies anything.
TEST(SizingBarGeometryTest, LostCaptureKeepsTheThicknessAndRemovesTheLine) {
    for (DockSide side : {DockSide::Top, DockSide::Left, DockSide::Right, DockSide::Bottom}) {
        SizingBarGeometry geometry = Docked(side);
        const int before = geometry.Thickness();
        ASSERT_TRUE(geometry.BeginEdgeDrag({300, 300}));
        EXPECT_TRUE(geometry.MoveEdgeDrag({-40, -40}));
        geometry.CancelEdgeDrag();
        EXPECT_FALSE(geometry.Dragging());
        EXPECT_TRUE(geometry.DragLine().IsEmpty());
        EXPECT_FALSE(geometry.MoveEdgeDrag({10, 10}));
        // A release after the lost capture applies nothing.
        EXPECT_EQ(geometry.EndEdgeDrag({600, 400}), before);
        EXPECT_EQ(geometry.Thickness(), before);
    }
}

// Begin fails while floating, so no drag starts, and SizingEdge gives an empty rectangle.
TEST(SizingBarGeometryTest, FloatingBarHasNoEdgeToDrag) {
    SizingBarGeometry geometry = SizingBarGeometry::ForPanel({100, 80});
    EXPECT_FALSE(geometry.BeginEdgeDrag({100, 80}));
    EXPECT_FALSE(geometry.Dragging());
    EXPECT_TRUE(geometry.SizingEdge({100, 80}).IsEmpty());
}

// requested goes to SetFloatingSize, and stored is what FloatingSize must give back.
struct FloatingSizeCase {
    BarSize requested;
    BarSize stored;
};

class FloatingMinimumTest : public ::testing::TestWithParam<FloatingSizeCase> {};

TEST_P(FloatingMinimumTest, NeverBelow32By32) {
    SizingBarGeometry geometry = SizingBarGeometry::ForPanel({100, 80});
    geometry.SetFloatingSize(GetParam().requested);
    EXPECT_EQ(geometry.FloatingSize(), GetParam().stored);
}

// Each side is raised to 32 on its own: 0, -5, 31 and 20 become 32, while 33, 200 and 640 stay as
// they are.
INSTANTIATE_TEST_SUITE_P(Sizes, FloatingMinimumTest,
                         ::testing::Values(FloatingSizeCase{{0, 0}, {32, 32}},
                                           FloatingSizeCase{{-5, 200}, {32, 200}},
                                           FloatingSizeCase{{31, 33}, {32, 33}},
                                           FloatingSizeCase{{32, 32}, {32, 32}},
                                           FloatingSizeCase{{640, 20}, {640, 32}}));

}  // namespace
}  // namespace mainwindow
