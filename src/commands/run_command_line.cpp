#include "commands/run_command_line.h"

#include <string>

#include "commands/command_output.h"
#include "commands/text_case.h"

namespace commands {
namespace {

bool IsHelp(std::string_view line) {
    return EqualsIgnoringCase(line, ".?") || EqualsIgnoringCase(line, ".help") ||
           EqualsIgnoringCase(line, ".h");
}

void ExecuteAndRefreshCommands(CommandInterpreter& interpreter, std::string_view line) {
    interpreter.Execute(line);
    PostToMainFrame(platform::WM_REFRESHCOMMANDS);
}

}  // namespace

// The whole line is compared: ".h " or ".log x" go to the interpreter, which knows neither.
void RunCommandLine(CommandInterpreter& interpreter, std::string_view line) {
    const std::string text(line);  // NUL-terminated for the view
    if (text.empty()) {
        SendOutput(platform::OUT_MODULES_REFRESHED, text);
        PostToMainFrame(platform::WM_REFRESHMODULES);
        return;
    }
    SendOutput(platform::OUT_ECHO, text);
    if (text[0] != '.') {
        ExecuteAndRefreshCommands(interpreter, text);
    } else if (IsHelp(text)) {
        PostOutput(platform::OUT_HELP);
    } else if (EqualsIgnoringCase(text, ".log")) {
        PostToActiveView(platform::WM_TOGGLELOG);
    } else if (EqualsIgnoringCase(text, ".close")) {
        PostToActiveView(platform::WM_CLOSELOG);
    } else {
        ExecuteAndRefreshCommands(interpreter, text);
    }
}

}  // namespace commands
