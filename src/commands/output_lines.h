#pragma once
// The rows each output code adds to the trace list, the help texts among them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_reports.h"

namespace commands {

// The rows for code, in order: for kText, kEcho the text (also when empty); for kAllLevel and
// kAllDebug the line with `value`; the fixed lines of the other codes.
std::vector<std::string> OutputLines(OutputCode code, std::string_view text, uint32_t value);

}  // namespace commands
