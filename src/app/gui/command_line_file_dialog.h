#pragma once
// The window's file choices. The file named on the command line is loaded as File, Open
// loads a file: the first Open is answered with it without asking. Every other choice goes
// to the dialog given later, once the window exists to own it.
#include <optional>
#include <string>

#include "traceview/file_dialog.h"

namespace app {

class CommandLineFileDialog final : public traceview::FileDialog {
  public:
    explicit CommandLineFileDialog(std::optional<std::string> namedFile)
        : namedFile_(std::move(namedFile)) {}

    void SetDialog(traceview::FileDialog* dialog) { dialog_ = dialog; }
    // The next Open is answered with path without asking: a file handed over by a later start.
    void AnswerNextOpen(std::string path) { namedFile_ = std::move(path); }
    std::optional<std::string> Choose(traceview::FileDialogUse use,
                                      const traceview::FileDialogOptions& options) override;

  private:
    std::optional<std::string> namedFile_;
    traceview::FileDialog* dialog_ = nullptr;
};

}  // namespace app
