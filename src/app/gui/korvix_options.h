#pragma once
// The command line of korvix: its FILE and the few Qt options it hands on to QApplication.
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace app {

struct KorvixOptions {
    std::optional<std::string> file;  // loaded into the list once the window shows
    // The Qt options given, each followed by its value, for QApplication's argv.
    std::vector<std::string> qtArguments;
};

// The options of korvix, filling *options as they are parsed. It works without a display:
// --help, --version and mistakes are answered before any QApplication exists.
cli::CommandLine KorvixCommandLine(KorvixOptions* options);

}  // namespace app
