#pragma once
// Where a floating window restored from the settings may go: a layout saved on a larger or
// an extra monitor can name a place that no screen of this session shows, and a window there
// could never be reached with the mouse again.
#include <vector>

#include "mainwindow/frame_settings.h"

namespace mainwindow {

// How much of a window a screen must show for the user to grab and move it.
inline constexpr int kMinVisibleExtent = 32;

// The rectangle unchanged when some screen shows at least kMinVisibleExtent pixels of it in
// both directions (or all of it, where it is smaller); otherwise the rectangle moved onto the
// screen nearest to it, shrunk to that screen where it is larger. Without screens, unchanged.
WindowRect FitOntoScreens(const WindowRect& window, const std::vector<WindowRect>& screens);

}  // namespace mainwindow
