#pragma once
// The tokens of one command line: at most five, the first being the command or driver name.
#include <array>
#include <string>

namespace commands {

inline constexpr int kMaxTokens = 5;
using Tokens = std::array<std::string, kMaxTokens>;

}  // namespace commands
