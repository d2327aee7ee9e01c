#pragma once
// Message boxes of the window: a modal box with the caption, the text and an OK button.
namespace platform {

// From now on ShowMessageBox shows a QMessageBox (the application object must exist).
void InstallQtMessageBoxes();

}  // namespace platform
