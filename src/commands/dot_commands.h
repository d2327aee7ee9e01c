#pragma once
// The interpreter's own commands, the lines whose first token begins with ".": ".level" and
// ".debug", for all drivers or for one driver named by its name.
#include "commands/command_tokens.h"
#include "commands/module_registry.h"

namespace commands {

// Runs the dot command in tokens[0], its name compared ignoring case; an unknown one is
// reported as not found.
void RunDotCommand(ModuleRegistry& registry, const Tokens& tokens, int count);

}  // namespace commands
