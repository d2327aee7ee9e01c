/*
 * Builds a QFont from a font request and a request back from a QFont, converting between points
 * and pixels at the screen's dots per inch.
 */
#include "mainwindow/gui/font_conversion.h"

namespace mainwindow {

QFont ToQFont(const FontRequest& request, const QFont& base) {
    // Copying base first lets a zero size or weight keep base's; family and the three style flags
    // are always replaced.
    QFont font(base);
    font.setFamily(QString::fromStdString(request.family));
    if (request.pixelSize > 0) font.setPixelSize(request.pixelSize);
    if (request.weight > 0) font.setWeight(static_cast<QFont::Weight>(request.weight));
    font.setItalic(request.italic);
    font.setUnderline(request.underline);
    font.setStrikeOut(request.strikeOut);
    return font;
}

FontRequest ToFontRequest(const QFont& font, double dotsPerInch) {
    FontRequest request;
    request.family = font.family().toStdString();
    request.pixelSize =
        font.pixelSize() > 0 ? font.pixelSize() : PixelsForPoints(font.pointSizeF(), dotsPerInch);
    request.weight = font.weight();
    request.italic = font.italic();
    request.underline = font.underline();
    request.strikeOut = font.strikeOut();
    return request;
}

QFont InPoints(const QFont& font, double dotsPerInch) {
    QFont inPoints(font);
    if (font.pixelSize() > 0)
        inPoints.setPointSizeF(PointsForPixels(font.pixelSize(), dotsPerInch));
    return inPoints;
}

}  // namespace mainwindow
