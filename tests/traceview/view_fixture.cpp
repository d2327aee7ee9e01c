/*
 * Fakes and helpers behind the trace-view tests. The scripted dialog hands out queued answers in
 * order and records every request. The observer logs each notice and reads the added rows back
 * from the view as console lines. The fixture constructor fixes the clock, makes a temporary
 * directory, and builds the view with an upper-casing module check. It then runs the initial
 * update and counts the report rows that tests skip. The destructor removes the view before it
 * resets the clock and deletes the directory.
 */
#include "view_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

#include "base/local_time.h"
#include "traceview/row_format.h"

namespace traceview::testing {

// Every request is recorded, even one with no answer. With the queue empty, the test is marked
// failed and the dialog answers as if Cancel was pressed.
std::optional<std::string> ScriptedFileDialog::Choose(FileDialogUse use,
                                                      const FileDialogOptions& options) {
    requests_.push_back({use, options});
    if (answers_.empty()) {
        ADD_FAILURE() << "file dialog shown without a scripted answer";
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

// Rows are read back from the view while the notice is being handled. That is why rows a cap
// removes straight afterwards still end up in printed.
void RecordingObserver::RowsAdded(size_t first, size_t count) {
    notices.push_back({Notice::Added, first, count});
    for (size_t index = first; index < first + count; ++index) {
        std::string line;
        AppendRowLine(line, view_.Row(index).Texts(), "\n");
        printed.push_back(line);
    }
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << "{'" << row.number << "' '" << row.time << "' '" << row.module << "' '" << row.text
         << "' kind " << static_cast<int>(row.kind) << "}";
}

// The row view's texts are copied into strings so the Row can outlive it.
Row RowAt(const CKorvixView& view, size_t index) {
    RowView row = view.Row(index);
    return {std::string(row.Text(kColumnNumber)), std::string(row.Text(kColumnTime)),
            std::string(row.Text(kColumnModule)), std::string(row.Text(kColumnText)), row.Kind()};
}

std::vector<Row> AllRows(const CKorvixView& view) {
    std::vector<Row> rows;
    for (size_t index = 0; index < view.RowCount(); ++index) rows.push_back(RowAt(view, index));
    return rows;
}

std::vector<std::string> TextsOf(const CKorvixView& view) {
    std::vector<std::string> texts;
    for (const Row& row : AllRows(view)) texts.push_back(row.text);
    return texts;
}

// The block is always kTraceBlockSize bytes. Longer input is cut to that size, and the rest is
// filled with fill; the default NUL gives the closing NUL pair.
std::unique_ptr<char[]> MakeBlock(std::string_view bytes, char fill) {
    auto block = std::make_unique<char[]>(kTraceBlockSize);
    std::memset(block.get(), fill, kTraceBlockSize);
    std::memcpy(block.get(), bytes.data(), std::min(bytes.size(), kTraceBlockSize));
    return block;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// trunc replaces any earlier content instead of overwriting only its start.
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TraceViewTest::TraceViewTest() {
    // Own rows are stamped with this fixed time, which kFixedTime spells out.
    platform::SetLocalTimeSource([] { return platform::LocalTimeOfDay{9, 5, 3, 7}; });
    // mkdtemp replaces XXXXXX in this writable buffer. The result is copied into tempDir_ before
    // the buffer goes out of scope.
    char pattern[] = "/tmp/korvix-traceview-XXXXXX";
    tempDir_ = mkdtemp(pattern);
    // Each call is counted in moduleNameChecks_. The word is upper-cased, so "drv" matches the
    // registered "DRV".
    auto isModuleName = [this](std::string_view word) {
        ++moduleNameChecks_;
        std::string upper(word);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return registered_.count(upper) > 0;
    };
    view_ = std::make_unique<CKorvixView>(isModuleName, viewReady_, settings_, dialog_, machine_);
    view_->OnInitialUpdate();
    // The initial update writes the system report. Its row count is kept so tests can find where
    // the trace rows start and how they are numbered.
    reportRows_ = view_->RowCount();
}

TraceViewTest::~TraceViewTest() {
    view_.reset();
    platform::SetLocalTimeSource({});
    std::filesystem::remove_all(tempDir_);
}

void TraceViewTest::Feed(std::string_view blockBytes) {
    auto block = MakeBlock(blockBytes);
    view_->AppendTraceBlock(block.get());
}

// This assumes all report rows are still at the top. Once a cap has removed some of them, the
// wrong rows would be dropped.
std::vector<Row> TraceViewTest::RowsAfterReport() const {
    std::vector<Row> rows = AllRows(*view_);
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(reportRows_));
    return rows;
}

}  // namespace traceview::testing
