#pragma once
// The title strip of a sizing docking bar, 20 pixels thick. Docked, it is the gripper: two
// raised lines with a hide button (close glyph) and a float button (maximize glyph) at the
// left end across or the top end down. Floating, it is the window's caption with the bar's
// title and the same two buttons at its right end. Clicks on the gripper or the caption are
// left to the dock widget, which moves the bar or, on a double-click, docks or floats it.
#include <QWidget>

#include "mainwindow/sizing_bar_geometry.h"

class QToolButton;

namespace mainwindow {

class SizingBarTitle final : public QWidget {
    Q_OBJECT

  public:
    // The geometry belongs to the bar, the title's parent, and outlives the title.
    SizingBarTitle(const SizingBarGeometry& geometry, QWidget* bar);

    // Places the buttons for the bar's current side and size.
    void Relayout();
    QToolButton* HideButton() const { return hideButton_; }
    QToolButton* FloatButton() const { return floatButton_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void hideClicked();
    void floatClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    GripperLayout Layout() const;
    // Whether the point belongs to what moves the bar: the gripper, or the floating caption.
    bool MovesTheBar(QPoint point) const;
    // Rectangles of the layout are relative to the bar; the title may sit inside a frame.
    QRect FromBar(const BarRect& rect) const;
    void PaintCaption(QPainter& painter);

    const SizingBarGeometry& geometry_;
    QToolButton* hideButton_;
    QToolButton* floatButton_;
};

}  // namespace mainwindow
