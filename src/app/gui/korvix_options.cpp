/*
 * Builds the korvix command line from three Qt options and one FILE operand, each of which fills
 * the caller's KorvixOptions while it is parsed. The Qt options record themselves in qtArguments,
 * which main later passes to QApplication.
 */
#include "app/gui/korvix_options.h"

namespace app {
namespace {

// An option of Qt's own, kept in QApplication's form "-name value" whichever way it was given.
cli::Option QtOption(std::string_view name, std::string_view valueName, std::string_view help,
                     std::vector<std::string>* qtArguments) {
    return {name, valueName, help, [name, qtArguments](const std::string& value) {
                // The name and the value go in as two adjacent entries, so "-style Fusion" appends
                // "-style" and then "Fusion", in the order the options were given.
                qtArguments->insert(qtArguments->end(), {std::string(name), value});
                return std::string();
            }};
}

}  // namespace

// The lambdas hold options and its qtArguments by pointer, so *options must outlive every Parse of
// the returned command line.
cli::CommandLine KorvixCommandLine(KorvixOptions* options) {
    return cli::CommandLine(
        {"korvix",
         "Shows the trace lines of the NXB modules live in a window, steers the modules'\n"
         "debug categories and actions, and keeps the lines in log and row files. FILE, a row\n"
         "file (.nxb) or a log file, is loaded into the list once the window shows. Only one\n"
         "korvix runs per user: a second start brings the first window to the front, and\n"
         "hands it FILE to load.",
         "korvix rows.nxb"},
        {QtOption("-platform", "NAME", "the Qt platform plugin: xcb, wayland, offscreen, ...",
                  &options->qtArguments),
         QtOption("-display", "DISPLAY", "the X display to show the window on",
                  &options->qtArguments),
         QtOption("-style", "STYLE", "the Qt widget style: Fusion, Windows, ...",
                  &options->qtArguments)},
        cli::Operand{"FILE", [options](const std::string& file) {
                         options->file = file;
                         return std::string();
                     }});
}

}  // namespace app
