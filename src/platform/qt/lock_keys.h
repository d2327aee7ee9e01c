#pragma once
// The state of the three lock keys, where the display server tells it.
#include <optional>

namespace platform {

struct LockKeys {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
};

// Nothing when the display server does not tell (no X11 display, for instance offscreen).
std::optional<LockKeys> QueryLockKeys();

}  // namespace platform
