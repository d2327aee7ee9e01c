#pragma once
// The console monitor's main frame: it owns the command interpreter, whose construction
// reads the module registry from the core. The console has no Modules panel, so the
// refresh requests need nothing done.
#include "commands/command_interpreter.h"

namespace app {

class ConsoleFrame final {
  public:
    ConsoleFrame(driverlink::DriverLink& link, commands::CommandReports& reports)
        : interpreter_(link, reports) {}
    commands::CommandInterpreter& Interpreter() { return interpreter_; }

  private:
    commands::CommandInterpreter interpreter_;
};

}  // namespace app
