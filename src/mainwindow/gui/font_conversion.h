#pragma once
// The list font between its plain request and QFont: face, pixel height, weight, italic,
// underline and strike-out.
#include <QFont>

#include "mainwindow/font_record.h"

namespace mainwindow {

// Sizes and weights the request leaves at 0 keep those of base.
QFont ToQFont(const FontRequest& request, const QFont& base = QFont());
// A font given in points counts in pixels at dotsPerInch.
FontRequest ToFontRequest(const QFont& font, double dotsPerInch);
// The same font given in points, as the font dialog lists sizes.
QFont InPoints(const QFont& font, double dotsPerInch);

}  // namespace mainwindow
