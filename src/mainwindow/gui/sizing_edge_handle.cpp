/*
 * Turns mouse input on the sizing strip into drag signals, with dragging_ as its only state. A
 * left press sets it and installs an application-wide event filter; the release or any loss clears
 * it and removes the filter, so the filter runs only during a drag. Positions are mapped into the
 * parent bar's coordinates. The release emits a last dragMoved before dragReleased, so the final
 * position is applied.
 */
#include "mainwindow/gui/sizing_edge_handle.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mainwindow {

SizingEdgeHandle::SizingEdgeHandle(QWidget* bar) : QWidget(bar) {
    SetAcross(false);
}

void SizingEdgeHandle::SetAcross(bool across) {
    // Top and bottom bars grow up and down, so they get the vertical sizing cursor; the
    // constructor starts with the horizontal one.
    setCursor(across ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void SizingEdgeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), false, 1, &palette().brush(QPalette::Button));
}

void SizingEdgeHandle::mousePressEvent(QMouseEvent* event) {
    // A second press during a drag is ignored, so the filter is never installed twice.
    if (event->button() != Qt::LeftButton || dragging_) return;
    dragging_ = true;
    // Escape and the loss of activation arrive elsewhere in the application while dragging.
    qApp->installEventFilter(this);
    emit dragStarted();
}

void SizingEdgeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) emit dragMoved(mapToParent(event->position().toPoint()));
}

void SizingEdgeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    emit dragMoved(mapToParent(event->position().toPoint()));
    // Stopped before dragReleased, so slots already see Dragging() false.
    Stop();
    emit dragReleased();
}

void SizingEdgeHandle::hideEvent(QHideEvent* event) {
    // The strip going away counts as a lost drag.
    if (dragging_) Lose();
    QWidget::hideEvent(event);
}

bool SizingEdgeHandle::eventFilter(QObject* watched, QEvent* event) {
    if (!dragging_) return false;
    const bool escape = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    // Deactivation counts only for the window the strip is in.
    const bool deactivated = event->type() == QEvent::WindowDeactivate && watched == window();
    const bool popup = event->type() == QEvent::Show && watched->isWidgetType() &&
                       static_cast<QWidget*>(watched)->windowType() == Qt::Popup;
    // The pointer moves over a window without the button: the release went to someone else.
    const bool released = event->type() == QEvent::MouseMove &&
                          !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton);
    if (escape || deactivated || popup || released) Lose();
    // Only Escape is consumed; every other event goes on to its target.
    return escape;
}

void SizingEdgeHandle::Stop() {
    dragging_ = false;
    qApp->removeEventFilter(this);
}

void SizingEdgeHandle::Lose() {
    Stop();
    emit dragLost();
}

}  // namespace mainwindow
