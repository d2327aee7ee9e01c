#pragma once
// The lock keys as the X11 keyboard extension tells them. Kept apart from the Qt code:
// the X11 headers define macros that Qt's headers cannot live with.
#include "platform/qt/lock_keys.h"

struct _XDisplay;

namespace platform {

LockKeys ReadX11LockKeys(_XDisplay* display);

}  // namespace platform
