#pragma once
// A trace list with fake surroundings: a scripted file dialog, a fixed machine, a fixed
// clock, an in-memory settings store and an observer that records every notice.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_machine.h"
#include "platform/settings_store.h"
#include "traceview/korvix_view.h"

namespace traceview::testing {

class ScriptedFileDialog final : public FileDialog {
  public:
    struct Request {
        FileDialogUse use;
        FileDialogOptions options;
    };

    // The next dialog answers with path; std::nullopt stands for Cancel.
    void Answer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
    const std::vector<Request>& Requests() const { return requests_; }

    std::optional<std::string> Choose(FileDialogUse use, const FileDialogOptions& options) override;

  private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<Request> requests_;
};

struct Notice {
    enum Kind { Added, Removed, Scroll } kind;
    size_t first = 0;
    size_t count = 0;
    bool operator==(const Notice&) const = default;
};

// Records the notices and, like the console, the rows each RowsAdded notice makes readable.
class RecordingObserver final : public TraceViewObserver {
  public:
    explicit RecordingObserver(const CKorvixView& view) : view_(view) {}

    void RowsAdded(size_t first, size_t count) override;
    void RowsRemoved(size_t count) override { notices.push_back({Notice::Removed, 0, count}); }
    void ScrollToEnd() override { notices.push_back({Notice::Scroll, 0, 0}); }

    std::vector<Notice> notices;
    std::vector<std::string> printed;  // each added row as a console line

  private:
    const CKorvixView& view_;
};

// The four texts of a row, for comparisons.
struct Row {
    std::string number, time, module, text;
    RowKind kind = RowKind::Other;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& row, std::ostream* out);

Row RowAt(const CKorvixView& view, size_t index);
std::vector<Row> AllRows(const CKorvixView& view);
std::vector<std::string> TextsOf(const CKorvixView& view);

// A whole half of the trace buffer holding bytes at its start, the rest filled with fill.
std::unique_ptr<char[]> MakeBlock(std::string_view bytes, char fill = '\0');

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

// Own rows are stamped 09:05:03,007.
inline constexpr const char* kFixedTime = "09:05:03,007";

class TraceViewTest : public ::testing::Test {
  protected:
    TraceViewTest();
    ~TraceViewTest() override;

    // A view whose registered modules are DRV, MOD and FIVE5, after its initial update.
    CKorvixView& View() { return *view_; }
    void Feed(std::string_view blockBytes);
    // The rows that follow the system report, which the initial update wrote.
    std::vector<Row> RowsAfterReport() const;
    std::filesystem::path TempPath(const std::string& name) const { return tempDir_ / name; }

    std::set<std::string> registered_{"DRV", "MOD", "FIVE5"};
    int moduleNameChecks_ = 0;
    std::atomic<int> viewReady_{0};
    platform::MemorySettingsStore settings_;
    ScriptedFileDialog dialog_;
    FakeMachine machine_;
    std::unique_ptr<CKorvixView> view_;
    size_t reportRows_ = 0;
    std::filesystem::path tempDir_;
};

}  // namespace traceview::testing
