#pragma once
// The Input panel's way into the command system: echoes the line, answers the empty line,
// help, ".log" and ".close" itself and hands every other line to the interpreter.
#include <string_view>

#include "commands/command_interpreter.h"

namespace commands {

void RunCommandLine(CommandInterpreter& interpreter, std::string_view line);

}  // namespace commands
