#pragma once
// Private messages between the monitor's components, and the output codes of WM_CMDOUTPUT.
// The numbers are part of the monitor's behaviour and never change.
#include <cstdint>

namespace platform {

inline constexpr uint32_t WM_USER = 0x400;

inline constexpr uint32_t WM_TRACEBLOCK = WM_USER + 5;       // sent: wParam = block address
inline constexpr uint32_t WM_CMDOUTPUT = WM_USER + 6;        // wParam = output code
inline constexpr uint32_t WM_REFRESHCOMMANDS = WM_USER + 7;  // posted to the main frame
inline constexpr uint32_t WM_REFRESHMODULES = WM_USER + 8;   // posted to the main frame
inline constexpr uint32_t WM_TOGGLELOG = WM_USER + 9;        // posted to the active view
inline constexpr uint32_t WM_CLOSELOG = WM_USER + 10;        // posted to the active view
inline constexpr uint32_t WM_FILESAVE = WM_USER + 11;        // posted to the active view
inline constexpr uint32_t WM_FILESAVEAS = WM_USER + 12;      // posted to the active view
inline constexpr uint32_t WM_FILEOPEN = WM_USER + 13;        // posted to the active view
inline constexpr uint32_t WM_SAVECOLUMNS = WM_USER + 14;     // sent to the active view
inline constexpr uint32_t WM_MOVEFOCUS = WM_USER + 15;       // posted to the main frame

// Output codes carried in wParam of WM_CMDOUTPUT.
enum OutputCode : uint32_t {
    OUT_TEXT = 0,                // sent, lParam = NUL-terminated text
    OUT_COMMAND_NOT_FOUND = 2,   // posted
    OUT_LEVEL_SYNTAX = 3,        // posted
    OUT_ALL_LEVEL = 4,           // posted, lParam = level
    OUT_NO_SUCH_DRIVER = 5,      // posted
    OUT_HELP = 7,                // posted
    OUT_DEBUG_SYNTAX = 8,        // posted
    OUT_ALL_DEBUG = 9,           // posted, lParam = 1 or 0
    OUT_MODULES_REFRESHED = 10,  // sent, lParam = the (empty) line
    OUT_ECHO = 11,               // sent, lParam = the line as entered
};

}  // namespace platform
