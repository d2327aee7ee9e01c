#pragma once
// The platform id a monitor reports (dwPlatformId): 2 on Linux; KORVIX_PLATFORM_ID (0, 1 or 2)
// overrides it so that the 9x form and the Win32s guard can run here too.
namespace platform {

inline constexpr int kPlatformWin32s = 0;
inline constexpr int kPlatformWindows9x = 1;
inline constexpr int kPlatformWindowsNt = 2;

int PlatformId();

}  // namespace platform
