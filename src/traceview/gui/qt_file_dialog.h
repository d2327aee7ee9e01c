#pragma once
// The trace list's file choices (log file, Save, Open) as Qt file dialogs. The dialogs are
// Qt's own, not the desktop's, so that they look alike everywhere and tests can drive them.
#include <QString>

#include "traceview/file_dialog.h"

class QFileDialog;
class QWidget;

namespace traceview {

class QtFileDialog final : public FileDialog {
  public:
    explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}

    std::optional<std::string> Choose(FileDialogUse use, const FileDialogOptions& options) override;

  private:
    QWidget* parent_;
};

// Qt's name filters for a filter text "Nxb Log Files (*.nxb)|*.nxb|All Files (*.*)|*.*||":
// each description followed by the patterns Qt matches in brackets, "All Files (*.*) (*)".
QStringList NameFilters(std::string_view filter);
// A file dialog set up with options (without showing it).
void SetUpFileDialog(QFileDialog& dialog, const FileDialogOptions& options);

}  // namespace traceview
