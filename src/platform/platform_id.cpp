/*
 * Reads KORVIX_PLATFORM_ID: exactly "0" or "1" selects Win32s or 9x; unset or any other value
 * gives NT.
 */
#include "platform/platform_id.h"

#include <cstdlib>
#include <string>

namespace platform {

int PlatformId() {
    const char* value = std::getenv("KORVIX_PLATFORM_ID");
    if (value == nullptr) return kPlatformWindowsNt;
    std::string id(value);
    if (id == "0") return kPlatformWin32s;
    if (id == "1") return kPlatformWindows9x;
    return kPlatformWindowsNt;
}

}  // namespace platform
