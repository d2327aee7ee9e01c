/*
 * Hosts one panel in a dock widget whose client, title and sizing-edge children all read the
 * single SizingBarGeometry the bar owns. The geometry keeps the side, the sizes and the drag
 * state, and these widgets turn it into Qt geometry. When the bar moves, OnPlaceChanged updates
 * the side and lays out the insets, the edge and the title again. Each resize is written back into
 * the geometry as a thickness or a floating size. An edge drag runs from SizingEdgeHandle signals
 * through the geometry to a rubber-band line on the frame, and on release into
 * QMainWindow::resizeDocks; Create sets frame_ and dragLine_, which that path uses.
 */
#include "mainwindow/gui/sizing_control_bar.h"

#include <QMainWindow>
#include <QRegion>
#include <QRubberBand>
#include <QToolButton>

#include "mainwindow/gui/sizing_bar_conversion.h"
#include "mainwindow/gui/sizing_bar_title.h"
#include "mainwindow/gui/sizing_edge_handle.h"

namespace mainwindow {

// The bar's content: the part the gripper strip leaves, with the panel inside the insets of
// the current side. It asks for the bar's size on that side, less the strip.
class SizingBarClient final : public QWidget {
  public:
    // geometry_ is declared before client_ in the bar, so this reference binds to an already
    // constructed object. It is the bar's own geometry, not a copy.
    SizingBarClient(const SizingBarGeometry& geometry, QWidget* parent)
        : QWidget(parent), geometry_(geometry) {}

    // The panel becomes a child of the client and is fitted to the contents rectangle at once, so
    // it fills the client area before any resize event arrives.
    void SetPanel(QWidget& panel) {
        panel_ = &panel;
        panel.setParent(this);
        PlacePanel();
    }
    QWidget* Panel() const { return panel_; }

    void ApplyInsets() {
        // The gripper strip is not part of the client, so only the remaining insets become
        // margins; docked Left, ClientInsets {3,20,6,3} less the strip {0,20,0,0} gives margins
        // {3,0,6,3}.
        const BarInsets insets = geometry_.ClientInsetsBesideGripper();
        setContentsMargins(insets.left, insets.top, insets.right, insets.bottom);
        PlacePanel();
        // Insets change the size hint on a new side, so the layout is told to ask again.
        updateGeometry();
    }

    QSize sizeHint() const override {
        // The bar's preferred size less the strip; docked Top with a size of {200,209} and a strip
        // of {20,0,0,0} this asks for 180 x 209. Floating, the strip is zero and the whole
        // floating size is asked for.
        const BarSize size = geometry_.PreferredSize();
        const BarInsets strip = geometry_.GripperStripInsets();
        return {size.width - strip.left - strip.right, size.height - strip.top - strip.bottom};
    }
    QSize minimumSizeHint() const override {
        return {kMinimumBarSize.width, kMinimumBarSize.height};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        PlacePanel();
    }

  private:
    void PlacePanel() {
        // Before SetPanel there is no panel and nothing to place.
        if (panel_ != nullptr) panel_->setGeometry(contentsRect());
    }

    const SizingBarGeometry& geometry_;
    QWidget* panel_ = nullptr;
};

namespace {

Qt::Orientation ThicknessOrientation(DockSide side) {
    // resizeDocks sizes heights with Qt::Vertical, so bars at the top or bottom get their
    // thickness as a height; left, right and floating bars get it as a width.
    return IsHorizontal(side) ? Qt::Vertical : Qt::Horizontal;
}

}  // namespace

SizingControlBar::SizingControlBar(QWidget* parent)
    : QDockWidget(parent),
      client_(new SizingBarClient(geometry_, this)),
      title_(new SizingBarTitle(geometry_, this)),
      edge_(new SizingEdgeHandle(this)) {
    // Before Create the geometry's side is Floating, so ApplySide at the end lays the bar out with
    // no strip, zero insets and a hidden sizing edge.
    setWidget(client_);
    setTitleBarWidget(title_);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    connect(title_, &SizingBarTitle::hideClicked, this, &QWidget::close);
    connect(title_, &SizingBarTitle::floatClicked, this, &SizingControlBar::ToggleFloating);
    connect(edge_, &SizingEdgeHandle::dragStarted, this, &SizingControlBar::BeginEdgeDrag);
    connect(edge_, &SizingEdgeHandle::dragMoved, this, &SizingControlBar::MoveEdgeDrag);
    connect(edge_, &SizingEdgeHandle::dragReleased, this, &SizingControlBar::EndEdgeDrag);
    connect(edge_, &SizingEdgeHandle::dragLost, this, &SizingControlBar::CancelEdgeDrag);
    // Docking and floating both run OnPlaceChanged, which reads the new side from the frame.
    connect(this, &QDockWidget::dockLocationChanged, this, &SizingControlBar::OnPlaceChanged);
    connect(this, &QDockWidget::topLevelChanged, this, &SizingControlBar::OnPlaceChanged);
    ApplySide();
}

void SizingControlBar::Create(QMainWindow& frame, QWidget& panel, const QString& title, int id) {
    frame_ = &frame;
    setParent(&frame);
    setObjectName(QStringLiteral("Bar%1").arg(id));
    setWindowTitle(title);
    // Replacing the geometry resets the side to Floating and clears any drag. OnPlaceChanged below
    // therefore sees no docked-to-floating move and reads the real side.
    geometry_ = SizingBarGeometry::ForPanel(ToBarSize(panel.size()));
    client_->SetPanel(panel);
    panel.show();
    // A repeated Create drops the previous line before making one on the new frame; deleting null
    // does nothing.
    delete dragLine_;
    dragLine_ = new QRubberBand(QRubberBand::Line, &frame);
    OnPlaceChanged();
}

QWidget* SizingControlBar::Panel() const {
    return client_->Panel();
}

QRect SizingControlBar::ClientArea() const {
    // contentsRect is in the client's coordinates, so shifting it by the client's position puts it
    // in the bar's.
    return client_->contentsRect().translated(client_->pos());
}

QToolButton* SizingControlBar::HideButton() const {
    return title_->HideButton();
}

QToolButton* SizingControlBar::FloatButton() const {
    return title_->FloatButton();
}

void SizingControlBar::ToggleFloating() {
    setFloating(!isFloating());
}

DockSide SizingControlBar::CurrentSide() const {
    // Until Create there is no frame, so the bar counts as floating. Any area other than the four
    // sides also maps to Floating.
    if (frame_ == nullptr || isFloating()) return DockSide::Floating;
    // dockWidgetArea takes a non-const pointer, hence the cast.
    switch (frame_->dockWidgetArea(const_cast<SizingControlBar*>(this))) {
        case Qt::TopDockWidgetArea:
            return DockSide::Top;
        case Qt::LeftDockWidgetArea:
            return DockSide::Left;
        case Qt::RightDockWidgetArea:
            return DockSide::Right;
        case Qt::BottomDockWidgetArea:
            return DockSide::Bottom;
        default:
            return DockSide::Floating;
    }
}

void SizingControlBar::OnPlaceChanged() {
    // The edge and the line are about to change place, so any running drag is dropped first.
    CancelEdgeDrag();
    // Read before SetSide, from the old side: true only when a docked bar has just become
    // floating.
    const bool floated = geometry_.Side() != DockSide::Floating && isFloating();
    geometry_.SetSide(CurrentSide());
    ApplySide();
    // A bar that comes off the frame takes its floating size: the client area is that size.
    if (floated)
        resize(size() - client_->size() +
               QSize(geometry_.FloatingSize().width, geometry_.FloatingSize().height));
}

void SizingControlBar::ApplySide() {
    const DockSide side = geometry_.Side();
    // Docked across, the gripper strip runs down the bar's left end.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable |
                (IsHorizontal(side) ? QDockWidget::DockWidgetVerticalTitleBar
                                    : QDockWidget::NoDockWidgetFeatures));
    // Insets first, then the edge over them, then the title, which lays out from the bar's size
    // and side.
    client_->ApplyInsets();
    edge_->SetAcross(IsHorizontal(side));
    PlaceSizingEdge();
    title_->Relayout();
}

void SizingControlBar::PlaceSizingEdge() {
    const BarSize bar = ToBarSize(size());
    const BarRect edge = geometry_.SizingEdge(bar);
    // Floating, SizingEdge is empty, so the handle is hidden and gets no geometry or mask.
    edge_->setVisible(!edge.IsEmpty());
    if (edge.IsEmpty()) return;
    edge_->setGeometry(ToQRect(edge));
    // Where the edge meets the gripper strip, the buttons and the gripper come first.
    QRegion mine(edge_->rect());
    const GripperLayout strip = geometry_.Gripper(bar);
    // The strip rectangles are in bar coordinates; subtracting the edge's position moves them into
    // the edge's. Docked Right, the edge {0,0,6,h} crosses the gripper's top corner, which is cut
    // out of the mask.
    for (const BarRect& first : {strip.hideButton, strip.floatButton, strip.gripper})
        mine -= ToQRect(first).translated(-edge_->pos());
    edge_->setMask(mine);
    // Raised above the client so the visible part of the edge takes the mouse.
    edge_->raise();
}

void SizingControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    PlaceSizingEdge();
    title_->Relayout();
    // During a drag the stored thickness is the base EndEdgeDrag adds to, so resizes leave it
    // alone.
    if (geometry_.Dragging()) return;
    // Whatever sized the bar (the frame, the user, the saved layout), that is its thickness.
    if (isFloating())
        geometry_.SetFloatingSize(ToBarSize(client_->size()));
    else
        geometry_.SetThickness(IsHorizontal(Side()) ? height() : width());
}

void SizingControlBar::hideEvent(QHideEvent* event) {
    // A hidden bar must not leave the line showing over the frame or keep a drag alive.
    CancelEdgeDrag();
    QDockWidget::hideEvent(event);
}

void SizingControlBar::BeginEdgeDrag() {
    // Refused while floating, and then no line is shown.
    if (!geometry_.BeginEdgeDrag(ToBarSize(size()))) return;
    ShowDragLine();
}

void SizingControlBar::MoveEdgeDrag(QPoint inBar) {
    // inBar comes from the handle already mapped into bar coordinates; the line is redrawn only
    // when the geometry says it moved.
    if (geometry_.MoveEdgeDrag({inBar.x(), inBar.y()})) ShowDragLine();
}

void SizingControlBar::ShowDragLine() {
    // The line lies over the frame, a pixel inside the edge on every side.
    const QRect line = ToQRect(geometry_.DragLine()).adjusted(1, 1, -1, -1);
    dragLine_->setGeometry(line.translated(mapTo(frame_, QPoint(0, 0))));
    dragLine_->raise();
    dragLine_->show();
}

void SizingControlBar::EndEdgeDrag() {
    // A release after a cancel changes nothing.
    if (!geometry_.Dragging()) return;
    dragLine_->hide();
    const int thickness = geometry_.EndEdgeDrag(ToBarSize(frame_->size()));
    // resizeDocks then resizes the bar, and resizeEvent stores that thickness, since the drag has
    // ended by then.
    frame_->resizeDocks({this}, {thickness}, ThicknessOrientation(Side()));
}

void SizingControlBar::CancelEdgeDrag() {
    geometry_.CancelEdgeDrag();
    // dragLine_ is null until Create, so the check lets hides and place changes happen before it.
    if (dragLine_ != nullptr) dragLine_->hide();
}

}  // namespace mainwindow
