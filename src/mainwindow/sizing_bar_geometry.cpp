/*
 * Plain integer geometry for a sizing bar, with no Qt types; the widget layer converts it. One
 * object keeps three sizes (floating, docked across, docked down) and the current side, and every
 * query picks by side_; Floating gives empty rectangles and zero insets. The edge-drag state lives
 * here too: BeginEdgeDrag, any number of MoveEdgeDrag calls, then EndEdgeDrag or CancelEdgeDrag.
 */
#include "mainwindow/sizing_bar_geometry.h"

#include <algorithm>

namespace mainwindow {
namespace {

// A vertical bar's drag line stops this far above the bar's bottom.
constexpr int kVerticalDragLineShortening = 4;

// The strip's own layout along a bar lying across (gripper at the left end) or down (gripper
// at the top end), for a bar W wide and H high.
GripperLayout HorizontalGripper(BarSize bar) {
    // The buttons are 12 pixels square at the top of the left strip: hide {7,10,19,22}, float 13
    // lower at {7,23,19,35}. The gripper starts below them at y 40, and the lines stop 10 short of
    // the bottom.
    const BarRect hide{7, 10, 19, 22};
    return {{0, 40, kGripperWidth, bar.height},
            hide,
            hide.Moved(0, 13),
            {10, 38, 13, bar.height - 10},
            {14, 38, 17, bar.height - 10}};
}

GripperLayout VerticalGripper(BarSize bar) {
    // For a bar 200 wide: hide {179,7,190,18}, float {166,7,177,18}, and the gripper ends at x
    // 160, before the buttons.
    const BarRect hide{bar.width - 21, 7, bar.width - 10, 18};
    return {{0, 0, bar.width - 40, kGripperWidth},
            hide,
            hide.Moved(-13, 0),
            {10, 10, bar.width - 38, 13},
            {10, 14, bar.width - 38, 17}};
}

}  // namespace

bool IsHorizontal(DockSide side) {
    return side == DockSide::Top || side == DockSide::Bottom;
}

SizingBarGeometry SizingBarGeometry::ForPanel(BarSize panel) {
    SizingBarGeometry geometry;
    geometry.floating_ = panel;
    // A panel of 200x150 gives {200,159} across and {209,150} down.
    geometry.horizontal_ = {panel.width, panel.height + kSizingEdgeWidth + kBarBorderWidth};
    geometry.vertical_ = {panel.width + kSizingEdgeWidth + kBarBorderWidth, panel.height};
    return geometry;
}

BarSize SizingBarGeometry::PreferredSize() const {
    if (side_ == DockSide::Floating) return floating_;
    return IsHorizontal(side_) ? horizontal_ : vertical_;
}

int SizingBarGeometry::Thickness() const {
    if (side_ == DockSide::Floating) return 0;
    return IsHorizontal(side_) ? horizontal_.height : vertical_.width;
}

void SizingBarGeometry::SetThickness(int thickness) {
    if (side_ == DockSide::Floating) return;
    if (IsHorizontal(side_))
        horizontal_.height = thickness;
    else
        vertical_.width = thickness;
}

void SizingBarGeometry::SetFloatingSize(BarSize size) {
    // A size of {10,50} is stored as {32,50}.
    floating_ = {std::max(size.width, kMinimumBarSize.width),
                 std::max(size.height, kMinimumBarSize.height)};
}

BarInsets SizingBarGeometry::ClientInsets() const {
    constexpr int b = kBarBorderWidth;
    constexpr int e = kSizingEdgeWidth;
    constexpr int g = kGripperWidth;
    // The gripper strip takes the left inset across and the top inset down, the sizing edge takes
    // the side facing the centre, and the border takes the rest; Top gives {20,3,3,6}.
    switch (side_) {
        case DockSide::Top:
            return {g, b, b, e};
        case DockSide::Left:
            return {b, g, e, b};
        case DockSide::Right:
            return {e, g, b, b};
        case DockSide::Bottom:
            return {g, e, b, b};
        case DockSide::Floating:
            break;
    }
    return {};
}

BarInsets SizingBarGeometry::GripperStripInsets() const {
    if (side_ == DockSide::Floating) return {};
    return IsHorizontal(side_) ? BarInsets{kGripperWidth, 0, 0, 0}
                               : BarInsets{0, kGripperWidth, 0, 0};
}

BarInsets SizingBarGeometry::ClientInsetsBesideGripper() const {
    const BarInsets client = ClientInsets();
    const BarInsets strip = GripperStripInsets();
    return {client.left - strip.left, client.top - strip.top, client.right - strip.right,
            client.bottom - strip.bottom};
}

BarRect SizingBarGeometry::SizingEdge(BarSize bar) const {
    const BarRect whole{0, 0, bar.width, bar.height};
    switch (side_) {
        case DockSide::Top:
            // Top, for a bar of 300x60: {0,54,300,60}.
            return {0, whole.bottom - kSizingEdgeWidth, whole.right, whole.bottom};
        case DockSide::Left:
            return {whole.right - kSizingEdgeWidth, 0, whole.right, whole.bottom};
        case DockSide::Right:
            return {0, 0, kSizingEdgeWidth, whole.bottom};
        case DockSide::Bottom:
            return {0, 0, whole.right, kSizingEdgeWidth};
        case DockSide::Floating:
            break;
    }
    return {};
}

GripperLayout SizingBarGeometry::Gripper(BarSize bar) const {
    if (side_ == DockSide::Floating) return {};
    return IsHorizontal(side_) ? HorizontalGripper(bar) : VerticalGripper(bar);
}

GripperLayout SizingBarGeometry::FloatingCaption(BarSize window) {
    GripperLayout caption = VerticalGripper(window);
    // The buttons keep the down layout's places at the right; the gripper spans the whole width
    // beneath them.
    caption.gripper = {0, 0, window.width, kGripperWidth};
    caption.upperLine = caption.lowerLine = {};
    return caption;
}

BarHit SizingBarGeometry::HitTest(BarPoint point, BarSize bar) const {
    if (side_ == DockSide::Floating) return BarHit::None;
    const GripperLayout strip = Gripper(bar);
    // The buttons come first, then the gripper, then the edge, so where the edge crosses the strip
    // the strip wins.
    if (strip.hideButton.Contains(point)) return BarHit::Hide;
    if (strip.floatButton.Contains(point)) return BarHit::Float;
    if (strip.gripper.Contains(point)) return BarHit::Gripper;
    if (SizingEdge(bar).Contains(point)) return BarHit::SizingEdge;
    return BarHit::None;
}

bool SizingBarGeometry::BeginEdgeDrag(BarSize bar) {
    if (side_ == DockSide::Floating) return false;
    const BarRect edge = SizingEdge(bar);
    // Left, for a bar of 200x300: the edge {194,0,200,300} gives start (197,150), and the line
    // ends at 296.
    dragStart_ = edge.Center();
    dragLine_ = edge;
    if (!IsHorizontal(side_)) dragLine_.bottom -= kVerticalDragLineShortening;
    dragging_ = true;
    return true;
}

bool SizingBarGeometry::MoveEdgeDrag(BarPoint mouse) {
    if (!dragging_) return false;
    const BarPoint center = dragLine_.Center();
    // The line moves only across the edge: vertically at the top or bottom, horizontally at the
    // sides.
    const int dx = IsHorizontal(side_) ? 0 : mouse.x - center.x;
    const int dy = IsHorizontal(side_) ? mouse.y - center.y : 0;
    if (dx == 0 && dy == 0) return false;
    dragLine_ = dragLine_.Moved(dx, dy);
    return true;
}

int SizingBarGeometry::EndEdgeDrag(BarSize frame) {
    // Without a drag the thickness is returned unchanged.
    if (!dragging_) return Thickness();
    const int thickness = Thickness();
    const BarPoint moved = dragLine_.Center();
    int grown = 0;
    switch (side_) {
        case DockSide::Top:
            grown = moved.y - dragStart_.y;
            break;
        case DockSide::Left:
            grown = moved.x - dragStart_.x;
            break;
        case DockSide::Right:
            // On the right and bottom, moving towards the frame's centre lowers the coordinate, so
            // the sign flips.
            grown = dragStart_.x - moved.x;
            break;
        case DockSide::Bottom:
            grown = dragStart_.y - moved.y;
            break;
        case DockSide::Floating:
            break;
    }
    const int upper = thickness + (IsHorizontal(side_) ? frame.height : frame.width);
    // Left, with thickness 200 and start x 197: a line centre at 247 gives 250. With thickness 40,
    // a move of -30 gives 10, which is raised to 32.
    const int lower = IsHorizontal(side_) ? kMinimumBarSize.height : kMinimumBarSize.width;
    // The upper bound first: a frame smaller than the minimum still leaves the minimum.
    SetThickness(std::max(std::min(thickness + grown, upper), lower));
    CancelEdgeDrag();
    return Thickness();
}

void SizingBarGeometry::CancelEdgeDrag() {
    dragging_ = false;
    // The empty line is what DragLine reports while no drag runs.
    dragLine_ = {};
}

}  // namespace mainwindow
