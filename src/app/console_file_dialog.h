#pragma once
// The console's file dialog: each use answers with the path given on the command line, or
// Cancel when none was given.
#include "app/console_options.h"
#include "traceview/file_dialog.h"

namespace app {

class ConsoleFileDialog final : public traceview::FileDialog {
  public:
    explicit ConsoleFileDialog(const ConsoleOptions& options) : options_(options) {}
    std::optional<std::string> Choose(traceview::FileDialogUse use,
                                      const traceview::FileDialogOptions& options) override;

  private:
    const ConsoleOptions& options_;
};

}  // namespace app
