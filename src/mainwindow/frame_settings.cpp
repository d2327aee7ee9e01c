/*
 * Reads and writes the main frame's placement, show state and list font as named integers and one
 * string in a single settings section of the store. Reads fall back to defaults for values that
 * are missing or out of range, and the font read yields nothing without a face name.
 * CloseWritesFor decides which values WriteWindowOnClose stores for each window state.
 */
#include "mainwindow/frame_settings.h"

namespace mainwindow {
namespace {

// The only MainStyle value ReadShowMaximized takes as maximized; closes in the other states write
// 0.
constexpr int kMaximizedStyle = 1;

// The names of the values in the settings section.
constexpr std::string_view kMainLeft = "MainLeft";
constexpr std::string_view kMainTop = "MainTop";
constexpr std::string_view kMainWidth = "MainWidth";
constexpr std::string_view kMainHeight = "MainHeight";
constexpr std::string_view kMainStyle = "MainStyle";
constexpr std::string_view kFontFaceName = "FontFaceName";
constexpr std::string_view kFontHeight = "FontHeight";
constexpr std::string_view kFontWidth = "FontWidth";
constexpr std::string_view kFontEscapement = "FontEscapement";
constexpr std::string_view kFontOrientation = "FontOrientation";
constexpr std::string_view kFontWeight = "FontWeight";
constexpr std::string_view kFontItalic = "FontItalic";
constexpr std::string_view kFontUnderline = "FontUnderline";
constexpr std::string_view kFontStrikeOut = "FontStrikeOut";
constexpr std::string_view kFontCharSet = "FontCharSet";
constexpr std::string_view kFontOutPrecision = "FontOutPrecision";
constexpr std::string_view kFontClipPrecision = "FontClipPrecision";
constexpr std::string_view kFontQuality = "FontQuality";
constexpr std::string_view kFontPitchAndFamily = "FontPitchAndFamily";

}  // namespace

CloseWrites CloseWritesFor(FrameShowState state) {
    switch (state) {
        case FrameShowState::Maximized:
            // The placement keeps the last normal rectangle, to come back to it.
            return {kMaximizedStyle, false, true};
        case FrameShowState::Minimized:
            // A minimized window keeps only MainStyle 0: neither its rectangle nor its docking
            // layout is written.
            return {0, false, false};
        case FrameShowState::Normal:
            break;
    }
    // Normal windows, and any value outside the three named states, store both the rectangle and
    // the docking layout.
    return {0, true, true};
}

int FrameSettings::ReadInt(std::string_view entry, int defaultValue) const {
    return store_.GetProfileInt(platform::kSettingsSection, entry, defaultValue);
}

int FrameSettings::ReadInRange(std::string_view entry, int defaultValue, int min, int max) const {
    const int value = ReadInt(entry, defaultValue);
    // Out of range falls back to the default rather than clamping: a stored MainWidth of 0 reads
    // as 500, a MainLeft of 40000 as 100.
    return value < min || value > max ? defaultValue : value;
}

uint8_t FrameSettings::ReadByte(std::string_view entry) const {
    // Keeps the low 8 bits: a stored 257 reads as 1, and -1 as 255.
    return static_cast<uint8_t>(ReadInt(entry, 0) & 0xFF);
}

void FrameSettings::WriteInt(std::string_view entry, int value) {
    store_.WriteProfileInt(platform::kSettingsSection, entry, value);
}

WindowRect FrameSettings::ReadPlacement() const {
    const WindowRect defaults;
    WindowRect rect;
    // Each edge and extent is checked on its own, so one bad value replaces only that field.
    rect.left = ReadInRange(kMainLeft, defaults.left, kMinWindowCoordinate, kMaxWindowCoordinate);
    rect.top = ReadInRange(kMainTop, defaults.top, kMinWindowCoordinate, kMaxWindowCoordinate);
    rect.width = ReadInRange(kMainWidth, defaults.width, 1, kMaxWindowExtent);
    rect.height = ReadInRange(kMainHeight, defaults.height, 1, kMaxWindowExtent);
    return rect;
}

bool FrameSettings::ReadShowMaximized() const {
    return ReadInt(kMainStyle, 0) == kMaximizedStyle;
}

std::optional<FontRecord> FrameSettings::ReadFont() const {
    std::string face = store_.GetProfileString(platform::kSettingsSection, kFontFaceName, "");
    // Without a face name none of the other font values is read.
    if (face.empty()) return std::nullopt;
    FontRecord font;
    font.height = ReadInt(kFontHeight, 0);
    font.width = ReadInt(kFontWidth, 0);
    font.escapement = ReadInt(kFontEscapement, 0);
    font.orientation = ReadInt(kFontOrientation, 0);
    font.weight = ReadInt(kFontWeight, 0);
    font.italic = ReadByte(kFontItalic);
    font.underline = ReadByte(kFontUnderline);
    font.strikeOut = ReadByte(kFontStrikeOut);
    font.charSet = ReadByte(kFontCharSet);
    font.outPrecision = ReadByte(kFontOutPrecision);
    font.clipPrecision = ReadByte(kFontClipPrecision);
    font.quality = ReadByte(kFontQuality);
    font.pitchAndFamily = ReadByte(kFontPitchAndFamily);
    // Cut on read as well, so a name stored longer than kMaxFaceNameLength bytes still comes back
    // within it.
    font.faceName = CutFaceName(face);
    return font;
}

bool FrameSettings::WriteWindowOnClose(FrameShowState state, const WindowRect& rect) {
    const CloseWrites writes = CloseWritesFor(state);
    // MainStyle is written in every state, so a maximized close followed by a normal one reads
    // back as normal.
    WriteInt(kMainStyle, writes.mainStyle);
    if (writes.placement) {
        WriteInt(kMainLeft, rect.left);
        WriteInt(kMainTop, rect.top);
        WriteInt(kMainWidth, rect.width);
        WriteInt(kMainHeight, rect.height);
    }
    // The docking layout is not written here; the return value tells the caller whether to save
    // it.
    return writes.dockingLayout;
}

void FrameSettings::WriteFont(const FontRecord& font) {
    // An empty face name is written as it stands, so the next ReadFont returns nothing for this
    // font.
    store_.WriteProfileString(platform::kSettingsSection, kFontFaceName,
                              CutFaceName(font.faceName));
    WriteInt(kFontHeight, font.height);
    WriteInt(kFontWidth, font.width);
    WriteInt(kFontEscapement, font.escapement);
    WriteInt(kFontOrientation, font.orientation);
    WriteInt(kFontWeight, font.weight);
    // Byte fields are stored as their integer values 0 to 255, which ReadByte returns unchanged.
    WriteInt(kFontItalic, font.italic);
    WriteInt(kFontUnderline, font.underline);
    WriteInt(kFontStrikeOut, font.strikeOut);
    WriteInt(kFontCharSet, font.charSet);
    WriteInt(kFontOutPrecision, font.outPrecision);
    WriteInt(kFontClipPrecision, font.clipPrecision);
    WriteInt(kFontQuality, font.quality);
    WriteInt(kFontPitchAndFamily, font.pitchAndFamily);
}

}  // namespace mainwindow
