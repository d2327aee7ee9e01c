#pragma once
// The rows each output code of WM_CMDOUTPUT adds to the trace list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_loop.h"

namespace traceview {

// The rows for code, in order. For OUT_TEXT and OUT_ECHO value is the address of a
// NUL-terminated text (no row when it is 0); for OUT_ALL_LEVEL and OUT_ALL_DEBUG a number.
// Unknown codes add nothing.
std::vector<std::string> CommandOutputLines(uint32_t code, platform::LParam value);

}  // namespace traceview
