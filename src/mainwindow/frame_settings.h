#pragma once
// The main frame's stored settings: the window placement, "MainStyle" and the list font,
// with the rules for values that are missing or that no window could have had, and what a
// close writes in each window state.
#include <optional>
#include <string_view>

#include "mainwindow/font_record.h"
#include "platform/settings_store.h"

namespace mainwindow {

// The window's rectangle: left and top edge in screen coordinates, width and height.
struct WindowRect {
    int left = 100;
    int top = 100;
    int width = 500;
    int height = 300;

    bool operator==(const WindowRect&) const = default;
};

enum class FrameShowState { Normal, Maximized, Minimized };

// What the close sequence keeps of the window in a given state.
struct CloseWrites {
    int mainStyle = 0;
    bool placement = false;
    bool dockingLayout = false;

    bool operator==(const CloseWrites&) const = default;
};
CloseWrites CloseWritesFor(FrameShowState state);

// The coordinates a window can take on the display server; a stored value outside them was
// never a window's and is taken as missing.
inline constexpr int kMinWindowCoordinate = -32768;
inline constexpr int kMaxWindowCoordinate = 32767;
inline constexpr int kMaxWindowExtent = 32767;

class FrameSettings {
  public:
    explicit FrameSettings(platform::SettingsStore& store) : store_(store) {}

    // Each value that is missing, no number, or out of a window's range takes its default;
    // a rectangle within range is used unchanged, also where no screen shows it.
    WindowRect ReadPlacement() const;
    // Whether "MainStyle" asks for the window maximized (1); any other value shows it normally.
    bool ReadShowMaximized() const;
    // The font values, or nothing when the face name is empty. Byte fields keep their low
    // 8 bits, the face name at most kMaxFaceNameLength bytes.
    std::optional<FontRecord> ReadFont() const;

    // Writes "MainStyle" and, when the window is shown normally, its rectangle. Returns
    // whether the docking layout is to be saved too.
    bool WriteWindowOnClose(FrameShowState state, const WindowRect& rect);
    void WriteFont(const FontRecord& font);

  private:
    int ReadInt(std::string_view entry, int defaultValue) const;
    int ReadInRange(std::string_view entry, int defaultValue, int min, int max) const;
    uint8_t ReadByte(std::string_view entry) const;
    void WriteInt(std::string_view entry, int value);

    platform::SettingsStore& store_;
};

}  // namespace mainwindow
