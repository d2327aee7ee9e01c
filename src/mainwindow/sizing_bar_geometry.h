#pragma once
// The geometry of a sizing docking bar: its sizes on each side of the frame and floating, the
// insets of its client area, where the gripper strip, its two buttons and the 6-pixel sizing
// edge lie, which of them a point hits, and how dragging the sizing edge changes the bar's
// thickness. Coordinates are pixels relative to the bar's top-left corner; every rectangle
// includes its left and top edge and excludes its right and bottom edge.
namespace mainwindow {

struct BarSize {
    int width = 0;
    int height = 0;

    bool operator==(const BarSize&) const = default;
};

struct BarPoint {
    int x = 0;
    int y = 0;

    bool operator==(const BarPoint&) const = default;
};

struct BarRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(BarPoint point) const {
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
    BarPoint Center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    BarRect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }

    bool operator==(const BarRect&) const = default;
};

struct BarInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const BarInsets&) const = default;
};

enum class DockSide { Top, Left, Right, Bottom, Floating };

// Docked at the top or the bottom the bar lies horizontally; at the left or the right, and
// floating, it counts as vertical.
bool IsHorizontal(DockSide side);

// What a point of a docked bar hits, tested in this order.
enum class BarHit { Hide, Float, Gripper, SizingEdge, None };

// The gripper strip of a docked bar: the part that acts as the bar's caption, its two
// buttons and the two raised lines painted along it. All empty when floating.
struct GripperLayout {
    BarRect gripper;
    BarRect hideButton;
    BarRect floatButton;
    BarRect upperLine;  // the first line: the upper one across, the left one down
    BarRect lowerLine;

    bool operator==(const GripperLayout&) const = default;
};

inline constexpr int kSizingEdgeWidth = 6;
inline constexpr int kBarBorderWidth = 3;
inline constexpr int kGripperWidth = 20;
// Lower bound of the docked thickness and of the floating size.
inline constexpr BarSize kMinimumBarSize{32, 32};

class SizingBarGeometry {
  public:
    // A bar around a panel of the given size: floating it is the panel's size; docked it adds
    // the sizing edge and a border to the thickness (height across, width down).
    static SizingBarGeometry ForPanel(BarSize panel);

    DockSide Side() const { return side_; }
    void SetSide(DockSide side) { side_ = side; }

    BarSize FloatingSize() const { return floating_; }
    BarSize HorizontalSize() const { return horizontal_; }
    BarSize VerticalSize() const { return vertical_; }
    // The size the bar asks for on its current side.
    BarSize PreferredSize() const;
    // Docked: the height across or the width down. Floating: 0.
    int Thickness() const;
    // Takes the thickness the bar has on its current side; ignored when floating.
    void SetThickness(int thickness);
    // The floating size, never below the minimum.
    void SetFloatingSize(BarSize size);

    // How far the client area lies inside the bar on each side.
    BarInsets ClientInsets() const;
    // The gripper strip's part of ClientInsets: 20 at the top down, at the left across.
    BarInsets GripperStripInsets() const;
    // ClientInsets less the gripper strip: the client area's insets in what the strip leaves.
    BarInsets ClientInsetsBesideGripper() const;
    BarRect SizingEdge(BarSize bar) const;
    GripperLayout Gripper(BarSize bar) const;
    // A floating bar's caption strip across the top of its window: the whole strip takes the
    // caption's part and the buttons sit where a bar docked down has them; no lines.
    static GripperLayout FloatingCaption(BarSize window);
    BarHit HitTest(BarPoint point, BarSize bar) const;

    // Dragging the sizing edge. Begin takes the edge's centre as start point and the edge as
    // the drag line, down 4 pixels shorter; it refuses when floating.
    bool BeginEdgeDrag(BarSize bar);
    bool Dragging() const { return dragging_; }
    // The drag line in bar coordinates; empty when no drag runs.
    BarRect DragLine() const { return dragLine_; }
    // Moves the line's centre across the edge to the mouse, without any bound. Returns
    // whether the line moved.
    bool MoveEdgeDrag(BarPoint mouse);
    // Applies the drag: the thickness grows by how far the line's centre moved towards the
    // frame's centre, at most by the frame's height across or width down, and stays at least
    // the minimum. Returns the new thickness.
    int EndEdgeDrag(BarSize frame);
    // Ends the drag without changing anything.
    void CancelEdgeDrag();

  private:
    BarSize floating_{200, 200};
    BarSize horizontal_{200, 200};
    BarSize vertical_{200, 200};
    DockSide side_ = DockSide::Floating;
    bool dragging_ = false;
    BarPoint dragStart_;
    BarRect dragLine_;
};

}  // namespace mainwindow
