#include "platform/qt/x11_lock_keys.h"

#include <X11/XKBlib.h>

namespace platform {
namespace {

bool IndicatorOn(Display* display, const char* name) {
    Atom indicator = XInternAtom(display, name, True);
    if (indicator == None) return false;
    Bool on = False;
    return XkbGetNamedIndicator(display, indicator, nullptr, &on, nullptr, nullptr) && on;
}

}  // namespace

// The keyboard extension names its indicators; their numbers differ between keyboards.
LockKeys ReadX11LockKeys(_XDisplay* display) {
    return {IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
            IndicatorOn(display, "Scroll Lock")};
}

}  // namespace platform
