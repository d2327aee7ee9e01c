#pragma once
// The command line of korvix-console.
#include <optional>
#include <string>

#include "cli/command_line.h"

namespace app {

struct ConsoleOptions {
    std::optional<std::string> logFile;   // the log file dialog's answer; Cancel without it
    std::optional<std::string> openFile;  // File, Open once the start-up is complete
    std::optional<std::string> saveFile;  // File, Save As when the monitor ends
};

// The options of korvix-console, filling *options as they are parsed.
cli::CommandLine ConsoleCommandLine(ConsoleOptions* options);

}  // namespace app
