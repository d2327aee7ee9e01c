/*
 * Reads lock-key state from the X11 display, or gives nothing when there is no application object
 * or it is not running on X11.
 */
#include "platform/qt/lock_keys.h"

#include <QGuiApplication>

#include "platform/qt/x11_lock_keys.h"

namespace platform {

std::optional<LockKeys> QueryLockKeys() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    return ReadX11LockKeys(display);
}

}  // namespace platform
