/*
 * Builds the console's command line. Each of the three path options stores its path in the
 * matching ConsoleOptions field only after checking that the path's directory exists.
 */
#include "app/console_options.h"

#include "cli/option_values.h"

namespace app {
namespace {

// A file path whose directory must exist, so a mistyped path fails before the monitor starts.
std::function<std::string(const std::string&)> TakePath(std::optional<std::string>* target) {
    // The lambda writes through target when it is called, so the ConsoleOptions must outlive the
    // parse.
    return [target](const std::string& path) {
        std::string problem = cli::CheckPathInExistingDirectory(path);
        // A non-empty problem leaves the field as it was and is handed back to the parser.
        if (problem.empty()) *target = path;
        return problem;
    };
}

}  // namespace

cli::CommandLine ConsoleCommandLine(ConsoleOptions* options) {
    return cli::CommandLine(
        {"korvix-console",
         "Shows the trace lines of the NXB modules live without a window: every row of the\n"
         "monitor's list on standard output (number, time, module and text, TAB-separated),\n"
         "and runs each line of standard input as a command (.h lists them).",
         "korvix-console --log-file trace.log --save-file rows.nxb"},
        {{"--log-file", "PATH", "the file .log appends the rows to", TakePath(&options->logFile)},
         {"--open-file", "PATH", "a row file to load once the monitor runs",
          TakePath(&options->openFile)},
         {"--save-file", "PATH", "save the rows to this row file at the end",
          TakePath(&options->saveFile)}});
}

}  // namespace app
