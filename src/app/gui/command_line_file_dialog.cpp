/*
 * The stored path answers one Open and is then emptied; every other choice goes to the set dialog,
 * or is Cancel without one.
 */
#include "app/gui/command_line_file_dialog.h"

#include <utility>

namespace app {

std::optional<std::string> CommandLineFileDialog::Choose(
    traceview::FileDialogUse use, const traceview::FileDialogOptions& options) {
    if (use == traceview::FileDialogUse::Open && namedFile_) return std::exchange(namedFile_, {});
    return dialog_ != nullptr ? dialog_->Choose(use, options) : std::nullopt;
}

}  // namespace app
