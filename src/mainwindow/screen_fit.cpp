#include "mainwindow/screen_fit.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mainwindow {
namespace {

// The length of [start, start + length) that lies within [areaStart, areaStart + areaLength).
int64_t Overlap(int64_t start, int64_t length, int64_t areaStart, int64_t areaLength) {
    return std::max<int64_t>(
        0, std::min(start + length, areaStart + areaLength) - std::max(start, areaStart));
}

bool ShowsEnough(const WindowRect& window, const WindowRect& screen) {
    const int64_t wide = Overlap(window.left, window.width, screen.left, screen.width);
    const int64_t high = Overlap(window.top, window.height, screen.top, screen.height);
    return wide >= std::min(window.width, kMinVisibleExtent) &&
           high >= std::min(window.height, kMinVisibleExtent) && wide > 0 && high > 0;
}

// Squared distance between the centres, in doubled coordinates to stay in whole numbers.
int64_t CentreDistance(const WindowRect& a, const WindowRect& b) {
    const int64_t dx = (2 * int64_t(a.left) + a.width) - (2 * int64_t(b.left) + b.width);
    const int64_t dy = (2 * int64_t(a.top) + a.height) - (2 * int64_t(b.top) + b.height);
    return dx * dx + dy * dy;
}

const WindowRect& NearestScreen(const WindowRect& window, const std::vector<WindowRect>& screens) {
    return *std::min_element(screens.begin(), screens.end(),
                             [&window](const WindowRect& a, const WindowRect& b) {
                                 return CentreDistance(window, a) < CentreDistance(window, b);
                             });
}

// The start that keeps [start, start + length) inside the area, as near to `start` as it can.
int Clamp(int start, int length, int areaStart, int areaLength) {
    return int(std::clamp<int64_t>(start, areaStart, int64_t(areaStart) + areaLength - length));
}

}  // namespace

WindowRect FitOntoScreens(const WindowRect& window, const std::vector<WindowRect>& screens) {
    if (screens.empty()) return window;
    for (const WindowRect& screen : screens)
        if (ShowsEnough(window, screen)) return window;
    const WindowRect& screen = NearestScreen(window, screens);
    WindowRect fitted = window;
    fitted.width = std::min(window.width, screen.width);
    fitted.height = std::min(window.height, screen.height);
    fitted.left = Clamp(window.left, fitted.width, screen.left, screen.width);
    fitted.top = Clamp(window.top, fitted.height, screen.top, screen.height);
    return fitted;
}

}  // namespace mainwindow
