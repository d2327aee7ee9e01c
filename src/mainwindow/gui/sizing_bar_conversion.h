#pragma once
// The sizing bar's plain rectangles and sizes as Qt's, and back.
#include <QRect>
#include <QSize>

#include "mainwindow/sizing_bar_geometry.h"

namespace mainwindow {

inline QRect ToQRect(const BarRect& rect) {
    return {rect.left, rect.top, rect.Width(), rect.Height()};
}

inline BarSize ToBarSize(QSize size) {
    return {size.width(), size.height()};
}

}  // namespace mainwindow
