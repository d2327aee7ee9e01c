#pragma once
// How the window shows a cell's bytes: as UTF-8 where they are valid UTF-8, else as
// Windows-1252, so that rows written by Windows programs read correctly.
#include <string>
#include <string_view>

namespace traceview {

bool IsValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text: unchanged when they are valid UTF-8, else each byte decoded as
// Windows-1252 (the five bytes that code page leaves undefined become U+0081 etc.).
std::string DisplayUtf8(std::string_view bytes);

}  // namespace traceview
