/*
 * Converts between the stored font record and the plain font request, and between point and pixel
 * sizes. FontRequestFor rejects records no font can be made of and clamps the weight;
 * FontRecordFor stores the height negated, so a written record always means a character height.
 */
#include "mainwindow/font_record.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mainwindow {
namespace {

constexpr double kPointsPerInch = 72.0;
// What a screen that tells no resolution is taken to have.
constexpr double kDefaultDotsPerInch = 96.0;

double UsableDotsPerInch(double dotsPerInch) {
    // A zero or negative resolution falls back to 96, so the size conversions never divide by
    // zero.
    return dotsPerInch > 0 ? dotsPerInch : kDefaultDotsPerInch;
}

bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string CutFaceName(std::string_view name) {
    if (name.size() <= kMaxFaceNameLength) return std::string(name);
    size_t end = kMaxFaceNameLength;
    // Step back to the first byte of the character the cut would split.
    while (end > 0 && IsUtf8Continuation(name[end])) --end;
    return std::string(name.substr(0, end));
}

std::optional<FontRequest> FontRequestFor(const FontRecord& record) {
    if (record.faceName.empty()) return std::nullopt;
    // Widened to 64 bits first, so INT32_MIN loses its sign without overflow; its 2147483648 then
    // fails the limit below.
    const int64_t height = std::llabs(int64_t{record.height});
    if (height > kMaxFontPixelHeight) return std::nullopt;
    FontRequest request;
    request.family = record.faceName;
    request.pixelSize = static_cast<int>(height);
    request.weight = std::clamp(record.weight, 0, kMaxFontWeight);
    request.italic = record.italic != 0;
    request.underline = record.underline != 0;
    request.strikeOut = record.strikeOut != 0;
    return request;
}

FontRecord FontRecordFor(const FontRequest& request) {
    FontRecord record;
    record.height = -std::clamp(request.pixelSize, 0, kMaxFontPixelHeight);
    record.weight = std::clamp(request.weight, 0, kMaxFontWeight);
    record.italic = request.italic ? 1 : 0;
    record.underline = request.underline ? 1 : 0;
    record.strikeOut = request.strikeOut ? 1 : 0;
    record.faceName = CutFaceName(request.family);
    return record;
}

int PixelsForPoints(double points, double dotsPerInch) {
    // Example: 12 points at 96 dpi give 12 * 96 / 72 = 16 pixels; lround rounds halves away from
    // zero.
    return static_cast<int>(std::lround(points * UsableDotsPerInch(dotsPerInch) / kPointsPerInch));
}

double PointsForPixels(int pixels, double dotsPerInch) {
    return pixels * kPointsPerInch / UsableDotsPerInch(dotsPerInch);
}

}  // namespace mainwindow
