#pragma once
// The interpreter's own commands, the lines whose first token begins with ".": ".level" and
// ".debug", for all drivers or for one driver named by its name.
#include <string_view>

#include "commands/command_tokens.h"
#include "commands/module_registry.h"

namespace commands {

struct DotCommand {
    std::string_view name;
    int code;
};

inline constexpr int kLevelCommand = 2;
inline constexpr int kDebugCommand = 3;

// Searched from the top, names compared ignoring case; ended by a row with an empty name.
inline constexpr DotCommand DotCommandTable[] = {
    {".level", kLevelCommand},
    {".debug", kDebugCommand},
    {"", 0},
};

// Runs the dot command in tokens[0]; an unknown one is reported as not found.
void RunDotCommand(ModuleRegistry& registry, const Tokens& tokens, int count);

}  // namespace commands
