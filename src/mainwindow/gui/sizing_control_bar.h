#pragma once
// SizingControlBar: a docking bar that hosts one panel and that the user resizes. Docked on a
// side of the frame it shows a 20-pixel gripper strip with a hide and a float button and, on
// the side facing the frame's centre, a 6-pixel sizing edge: dragging the edge shows a line
// that follows the mouse and sets the bar's thickness once, on release (at least 32, at most
// the thickness plus the frame's width or height); losing the mouse on the way changes
// nothing. Dragging the gripper moves the bar to another side or makes it float; a
// double-click on it or the float button docks or floats it. Floating, it is a window of its
// own captioned with the bar's title, never smaller than 32 x 32. The panel always fills the
// bar's client area.
//
// Usage (on the user-interface thread; the frame owns the panel and the bar):
//
//     auto* bar = new mainwindow::SizingControlBar(&frame);
//     bar->Create(frame, *panel, QStringLiteral("Input"), 130);   // objectName "Bar130"
//     frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
//     viewMenu->addAction(bar->toggleViewAction());   // checked while the bar is shown
//     ...
//     frame.saveState() / frame.restoreState(...)     // find the bar by its objectName
//
// The hide button and a floating bar's close glyph hide the bar (visibilityChanged(false));
// show() or the toggle view action brings it back.
#include <QDockWidget>

#include "mainwindow/sizing_bar_geometry.h"

class QMainWindow;
class QRubberBand;
class QToolButton;

namespace mainwindow {

class SizingBarClient;
class SizingBarTitle;
class SizingEdgeHandle;

class SizingControlBar final : public QDockWidget {
    Q_OBJECT

  public:
    explicit SizingControlBar(QWidget* parent = nullptr);

    // Hosts the panel in the bar: the panel's present size becomes the floating size, and
    // docked the bar adds the sizing edge and a border to it. The title captions the bar
    // floating; the id names it for the frame's saved layout.
    void Create(QMainWindow& frame, QWidget& panel, const QString& title, int id);

    const SizingBarGeometry& Geometry() const { return geometry_; }
    // The side of the frame the bar sits on at its last layout, or floating.
    DockSide Side() const { return geometry_.Side(); }
    QWidget* Panel() const;
    // The bar's client area in its own coordinates: where the panel lies.
    QRect ClientArea() const;
    // Docks a floating bar where it was last docked, or floats a docked one.
    void ToggleFloating();

    QToolButton* HideButton() const;
    QToolButton* FloatButton() const;
    SizingEdgeHandle* SizingEdge() const { return edge_; }
    // The line shown while the edge is dragged, a child of the frame; hidden otherwise.
    QRubberBand* DragLine() const { return dragLine_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnPlaceChanged();
    DockSide CurrentSide() const;
    void ApplySide();
    void PlaceSizingEdge();
    void BeginEdgeDrag();
    void MoveEdgeDrag(QPoint inBar);
    void ShowDragLine();
    void EndEdgeDrag();
    void CancelEdgeDrag();

    SizingBarGeometry geometry_;
    QMainWindow* frame_ = nullptr;
    SizingBarClient* client_;
    SizingBarTitle* title_;
    SizingEdgeHandle* edge_;
    QRubberBand* dragLine_ = nullptr;
};

}  // namespace mainwindow
