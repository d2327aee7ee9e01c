#pragma once
// The list font as the settings keep it: fourteen values, five signed numbers, eight byte
// fields and the face name, and the plain font request a toolkit builds a font from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mainwindow {

// A face name holds at most this many bytes; a longer one is cut.
inline constexpr size_t kMaxFaceNameLength = 31;
// Beyond this character height in pixels no usable font can be made.
inline constexpr int kMaxFontPixelHeight = 1024;
inline constexpr int kMaxFontWeight = 1000;

struct FontRecord {
    // Negative: the character height in pixels; positive: the cell height; 0: the default.
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;  // 0 default, 400 normal, 700 bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;

    bool operator==(const FontRecord&) const = default;
};

// The name cut to kMaxFaceNameLength bytes, never inside a UTF-8 character.
std::string CutFaceName(std::string_view name);

// What a font is made from. pixelSize and weight 0 keep the toolkit's default.
struct FontRequest {
    std::string family;
    int pixelSize = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const FontRequest&) const = default;
};

// Nothing when no font can be made of the record: no face name, or a height no screen font has.
// A weight beyond the scale is taken as its end, a negative one as the default.
std::optional<FontRequest> FontRequestFor(const FontRecord& record);
// The record of a chosen font: its character height, weight, style and face; the values a
// font request does not carry stay 0.
FontRecord FontRecordFor(const FontRequest& request);

// Font sizes in points and in pixels at the screen's dots per inch.
int PixelsForPoints(double points, double dotsPerInch);
double PointsForPixels(int pixels, double dotsPerInch);

}  // namespace mainwindow
