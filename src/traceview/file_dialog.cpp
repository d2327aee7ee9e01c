/*
 * Derives each use's dialog options; only saveStyle and promptReplace vary, and the rest keep
 * their defaults.
 */
#include "traceview/file_dialog.h"

namespace traceview {

FileDialogOptions FileDialogOptionsFor(FileDialogUse use) {
    FileDialogOptions options;
    options.saveStyle = use != FileDialogUse::Open;
    options.promptReplace = use == FileDialogUse::Save;
    return options;
}

}  // namespace traceview
