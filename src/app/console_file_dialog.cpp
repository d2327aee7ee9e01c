/*
 * Answers each file dialog use with the path the command line gave for it and ignores the dialog
 * options; an unset path answers as Cancel.
 */
#include "app/console_file_dialog.h"

namespace app {

std::optional<std::string> ConsoleFileDialog::Choose(traceview::FileDialogUse use,
                                                     const traceview::FileDialogOptions&) {
    switch (use) {
        case traceview::FileDialogUse::LogFile:
            return options_.logFile;
        case traceview::FileDialogUse::Save:
            return options_.saveFile;
        case traceview::FileDialogUse::Open:
            return options_.openFile;
    }
    // Reached only for a use value that none of the three cases names.
    return std::nullopt;
}

}  // namespace app
