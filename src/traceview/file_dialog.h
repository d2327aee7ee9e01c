#pragma once
// The three file choices of the trace list (log file, Save, Open) go through one interface
// that a window, the console and the tests each answer their own way.
#include <optional>
#include <string>
#include <string_view>

namespace traceview {

enum class FileDialogUse {
    LogFile,  // save-style; an existing file is appended to, so no question is asked
    Save,     // save-style; asks before replacing an existing file
    Open,     // open-style
};

struct FileDialogOptions {
    bool saveStyle = true;
    bool hideReadOnly = true;
    bool promptReplace = false;
    // Appended when the user types a name without extension.
    std::string_view defaultExtension = "nxb";
    std::string_view initialName = "Noname";
    // Pairs of description and pattern, '|'-separated, ended by "||".
    std::string_view filter = "Nxb Log Files (*.nxb)|*.nxb|All Files (*.*)|*.*||";
};

// The options each use shows its dialog with.
FileDialogOptions FileDialogOptionsFor(FileDialogUse use);

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    // The full path the user chose, or nothing on Cancel.
    virtual std::optional<std::string> Choose(FileDialogUse use,
                                              const FileDialogOptions& options) = 0;
};

}  // namespace traceview
