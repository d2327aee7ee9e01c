/*
 * Echoes every non-empty input line. It answers the empty line, help, ".log" and ".close" with
 * posted reports, and gives every other line to the interpreter.
 */
#include "commands/run_command_line.h"

#include <string>

#include "commands/command_reports.h"
#include "commands/text_case.h"

namespace commands {
namespace {

bool IsHelp(std::string_view line) {
    return EqualsIgnoringCase(line, ".?") || EqualsIgnoringCase(line, ".help") ||
           EqualsIgnoringCase(line, ".h");
}

void ExecuteAndRefreshCommands(CommandInterpreter& interpreter, std::string_view line) {
    interpreter.Execute(line);
    // Every line the interpreter runs is followed by a request to refresh the commands, including
    // dot lines it does not know.
    interpreter.Reports().PostRefreshCommands();
}

}  // namespace

// The whole line is compared: ".h " or ".log x" go to the interpreter, which knows neither.
void RunCommandLine(CommandInterpreter& interpreter, std::string_view line) {
    CommandReports& reports = interpreter.Reports();
    const std::string text(line);
    // The empty line is not echoed: it sends the refreshed message first and then posts the module
    // refresh.
    if (text.empty()) {
        reports.SendLine(OutputCode::kModulesRefreshed, text);
        reports.PostRefreshModules();
        return;
    }
    reports.SendLine(OutputCode::kEcho, text);
    // Lines without a leading '.' skip the checks below. Those checks match only the whole line
    // with case ignored, so ".LOG" toggles the log but ".log x" does not.
    if (text[0] != '.') {
        ExecuteAndRefreshCommands(interpreter, text);
    } else if (IsHelp(text)) {
        reports.PostOutput(OutputCode::kHelp);
    } else if (EqualsIgnoringCase(text, ".log")) {
        reports.PostToggleLog();
    } else if (EqualsIgnoringCase(text, ".close")) {
        reports.PostCloseLog();
    } else {
        ExecuteAndRefreshCommands(interpreter, text);
    }
}

}  // namespace commands
