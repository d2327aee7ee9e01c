#include "mainwindow/gui/sizing_bar_title.h"

#include <qdrawutil.h>

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "mainwindow/gui/sizing_bar_conversion.h"

namespace mainwindow {
namespace {

QToolButton* CaptionButton(QWidget* parent, QStyle::StandardPixmap glyph, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(glyph, nullptr, parent));
    button->setAutoRaise(true);
    // The buttons are for the mouse; the keyboard moves between the panels, not to them.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Caption text keeps this distance from the strip's start and from the buttons.
constexpr int kCaptionTextMargin = 4;

}  // namespace

SizingBarTitle::SizingBarTitle(const SizingBarGeometry& geometry, QWidget* bar)
    : QWidget(bar),
      geometry_(geometry),
      hideButton_(CaptionButton(this, QStyle::SP_TitleBarCloseButton, "hideButton")),
      floatButton_(CaptionButton(this, QStyle::SP_TitleBarMaxButton, "floatButton")) {
    setAutoFillBackground(true);
    connect(hideButton_, &QToolButton::clicked, this, &SizingBarTitle::hideClicked);
    connect(floatButton_, &QToolButton::clicked, this, &SizingBarTitle::floatClicked);
}

QSize SizingBarTitle::sizeHint() const {
    // Across the top of a bar docked down or floating, or down the left of one docked across:
    // the dock widget takes the height or the width of the hint as the strip's thickness.
    return {kGripperWidth, kGripperWidth};
}

QSize SizingBarTitle::minimumSizeHint() const {
    return sizeHint();
}

GripperLayout SizingBarTitle::Layout() const {
    if (geometry_.Side() == DockSide::Floating)
        return SizingBarGeometry::FloatingCaption({width(), height()});
    return geometry_.Gripper(ToBarSize(parentWidget()->size()));
}

QRect SizingBarTitle::FromBar(const BarRect& rect) const {
    if (geometry_.Side() == DockSide::Floating) return ToQRect(rect);
    return ToQRect(rect).translated(-pos());
}

bool SizingBarTitle::MovesTheBar(QPoint point) const {
    if (geometry_.Side() == DockSide::Floating) return true;
    const QPoint inBar = mapToParent(point);
    return geometry_.HitTest({inBar.x(), inBar.y()}, ToBarSize(parentWidget()->size())) ==
           BarHit::Gripper;
}

void SizingBarTitle::Relayout() {
    const GripperLayout layout = Layout();
    for (auto [button, rect] :
         {std::pair{hideButton_, layout.hideButton}, std::pair{floatButton_, layout.floatButton}}) {
        button->setGeometry(FromBar(rect));
        button->setIconSize(FromBar(rect).size());
    }
    update();
}

void SizingBarTitle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void SizingBarTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (geometry_.Side() == DockSide::Floating) return PaintCaption(painter);
    const GripperLayout layout = Layout();
    // Raised: the light colour at the top and left, the dark one at the bottom and right.
    for (const BarRect& line : {layout.upperLine, layout.lowerLine})
        if (!line.IsEmpty()) qDrawShadePanel(&painter, FromBar(line), palette(), false, 1);
}

void SizingBarTitle::PaintCaption(QPainter& painter) {
    painter.fillRect(rect(), palette().brush(QPalette::Button));
    const GripperLayout layout = Layout();
    QRect text = rect().adjusted(kCaptionTextMargin, 0, 0, 0);
    text.setRight(FromBar(layout.floatButton).left() - kCaptionTextMargin);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(
        text, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(parentWidget()->windowTitle(), Qt::ElideRight, text.width()));
    qDrawShadePanel(&painter, rect(), palette(), false, 1);
}

void SizingBarTitle::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(!MovesTheBar(event->position().toPoint()));
}

void SizingBarTitle::mouseDoubleClickEvent(QMouseEvent* event) {
    event->setAccepted(!MovesTheBar(event->position().toPoint()));
}

}  // namespace mainwindow
