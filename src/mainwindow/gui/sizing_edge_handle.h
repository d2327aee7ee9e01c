#pragma once
// The sizing edge of a docked bar: a thin strip on the side facing the frame's centre, painted
// as a raised rectangle, with the sizing cursor. It turns the user's drag into signals: a
// press starts it, moves follow it, the release ends it, and any way the mouse is lost while
// the button is down (Escape, the window losing activation, a popup opening, the pointer
// moving without the button, the strip going away) cancels it.
#include <QWidget>

namespace mainwindow {

class SizingEdgeHandle final : public QWidget {
    Q_OBJECT

  public:
    explicit SizingEdgeHandle(QWidget* bar);

    // The cursor that tells the user which way the edge moves.
    void SetAcross(bool across);
    bool Dragging() const { return dragging_; }

  signals:
    void dragStarted();
    // The mouse position in the bar's coordinates.
    void dragMoved(QPoint inBar);
    void dragReleased();
    void dragLost();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Stop();
    void Lose();

    bool dragging_ = false;
};

}  // namespace mainwindow
