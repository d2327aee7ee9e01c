#pragma once
// The command line of korvix-console.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ConsoleOptions {
    std::optional<std::string> logFile;   // the log file dialog's answer; Cancel without it
    std::optional<std::string> openFile;  // File, Open once the start-up is complete
    std::optional<std::string> saveFile;  // File, Save As when the monitor ends
};

// Parses the arguments after the program name. On a mistake returns nothing and sets *error.
std::optional<ConsoleOptions> ParseConsoleOptions(const std::vector<std::string>& args,
                                                  std::string* error);

inline constexpr const char* kConsoleUsage =
    "usage: korvix-console [--log-file PATH] [--open-file PATH] [--save-file PATH]";

}  // namespace app
