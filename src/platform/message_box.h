#pragma once
// Message boxes: one call with text and caption. The window shows a modal box; without a
// window the box becomes a "caption: text" line on standard error. Tests install a recorder.
#include <functional>
#include <string>

namespace platform {

using MessageBoxHandler = std::function<void(const std::string& text, const std::string& caption)>;

void ShowMessageBox(const std::string& text, const std::string& caption);
// Replaces the handler; an empty handler restores the standard-error form.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
