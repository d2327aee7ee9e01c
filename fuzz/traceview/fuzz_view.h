/*
 * Bundles a CKorvixView with an in-memory settings store, a file dialog that always returns one
 * preset answer and a system-info source with fixed texts. The members are declared before view,
 * so they are constructed before it and destroyed after it, which its references to them need.
 */
#pragma once
// A trace list with quiet surroundings for the fuzz targets.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/settings_store.h"
#include "traceview/korvix_view.h"

namespace traceview::fuzzing {

class OneAnswerDialog final : public FileDialog {
  public:
    // Returned for every use and option set; it stays nullopt unless a target assigns it.
    std::optional<std::string> answer;
    std::optional<std::string> Choose(FileDialogUse, const FileDialogOptions&) override {
        return answer;
    }
};

class SmallMachine final : public SystemInfoSource {
  public:
    std::string OsText() const override { return "Linux"; }
    std::string BiosVersion() const override { return "1"; }
    std::string BiosDate() const override { return ""; }
    std::vector<std::string> ProcessorTexts() const override { return {"cpu"}; }
    MemoryStatus Memory() const override { return {}; }
};

struct FuzzView {
    std::atomic<int> viewReady{0};
    platform::MemorySettingsStore settings;
    OneAnswerDialog dialog;
    SmallMachine machine;
    // The word test accepts exactly "DRV" and "A".
    CKorvixView view{[](std::string_view word) { return word == "DRV" || word == "A"; }, viewReady,
                     settings, dialog, machine};
};

// Stops the run with a message when a property does not hold.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace traceview::fuzzing
