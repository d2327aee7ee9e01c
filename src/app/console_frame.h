#pragma once
// The console monitor's main frame: it owns the command interpreter, whose construction
// reads the module registry from the core. The console has no Modules panel, so the
// refresh requests addressed to the frame need nothing done.
#include "commands/command_interpreter.h"
#include "platform/message_loop.h"

namespace app {

class ConsoleFrame final : public platform::MessageReceiver {
  public:
    commands::CommandInterpreter& Interpreter() { return interpreter_; }
    intptr_t HandleMessage(uint32_t, platform::WParam, platform::LParam) override { return 0; }

  private:
    commands::CommandInterpreter interpreter_;
};

}  // namespace app
