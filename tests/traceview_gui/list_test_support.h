#pragma once
// A trace list with fake surroundings for the widget tests: in-memory settings, a fixed
// machine, a file dialog that records its uses and cancels, and the registered modules DRV,
// EMIT and the demo modules.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_machine.h"
#include "platform/settings_store.h"
#include "traceview/korvix_view.h"

namespace traceview::testing {

class CancellingFileDialog final : public FileDialog {
  public:
    std::optional<std::string> Choose(FileDialogUse use, const FileDialogOptions&) override {
        uses.push_back(use);
        return std::nullopt;
    }
    std::vector<FileDialogUse> uses;
};

// DRV, EMIT and demo1 .. de999, in any letter case.
bool IsTestModule(std::string_view word);

struct ListSetup {
    ListSetup() : ListSetup(ownViewReady) {}
    // A list whose ViewReady is the given flag, such as the one the trace reader reads.
    explicit ListSetup(std::atomic<int>& ready)
        : viewReady(ready), view(IsTestModule, viewReady, settings, fileDialog, machine) {}

    std::atomic<int> ownViewReady{0};
    std::atomic<int>& viewReady;
    platform::MemorySettingsStore settings;
    CancellingFileDialog fileDialog;
    FakeMachine machine;
    CKorvixView view;
};

// Hands lines to the view as one trace block, as the reader would.
void FeedBlock(CKorvixView& view, const std::vector<std::string>& lines);

// Runs act on the next modal dialog once it is shown (while the caller's exec() waits).
void WhenModalShown(std::function<void(QWidget& dialog)> act);

// The folder KORVIX_SCREENSHOT_DIR names, or empty.
QString ScreenshotFolder();

// A picture of the window with another window of its own (a popup, a floating bar) drawn
// where it shows over it.
QImage WithWindowOver(QWidget& window, QWidget& over);

}  // namespace traceview::testing
