#pragma once
// CKorvixView: the trace list without any toolkit. It holds the rows ("#", "Time", "Module",
// "Text" and a RowKind), numbers them, keeps them within MaxLines, parses trace blocks in
// place, adds the monitor's own rows, keeps the log file and reads and writes row files.
// A window or the console shows what it holds through TraceViewObserver.
//
// Usage (on the user-interface thread):
//
//     traceview::CKorvixView view(
//         [&](std::string_view word) { return interpreter.IsModuleName(word); },
//         courier.ViewReady(), settings, fileDialog, systemInfoSource);
//     view.AddObserver(&printer);         // RowsAdded: read view.Row(i).Text(column)
//     view.OnInitialUpdate();             // columns, system report, ViewReady = 1
//     calls.AttachView(&view);            // trace blocks, command output, File requests
//     ...
//     view.SaveColumnWidths();            // when the monitor closes
//
// To print a row as the list shows it, AppendRowLine(out, view.Row(i).Texts(), "\n").
// Observers are told after each batch (a trace block, an own line, a file read, a clear);
// they may read rows then but must not change the view from inside a notice.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings_store.h"
#include "traceview/column_layout.h"
#include "traceview/file_dialog.h"
#include "traceview/highlight_rule.h"
#include "traceview/highlight_rules.h"
#include "traceview/log_file.h"
#include "traceview/row_file.h"
#include "traceview/row_format.h"
#include "traceview/row_store.h"
#include "traceview/system_info.h"
#include "traceview/trace_block_reader.h"
#include "traceview/view_observer.h"

namespace traceview {

// What a file load does after each piece it has read: read on at once, stop here until the
// host calls ContinueLoad from its loop (so that the thread can do other work meanwhile), or
// end the load where it is.
enum class LoadPace { GoOn, Later, Stop };
using LoadPacer = std::function<LoadPace()>;

class CKorvixView final {
  public:
    static constexpr int kInitialMaxLines = 10000;
    // The largest cap the Buffersize dialog accepts.
    static constexpr int kLargestMaxLines = 99999;
    // The module column of own rows, in the list and in row files.
    static constexpr std::string_view kOwnModule = "Korvix";
    // The module field of own rows in the log file: "Korvix" and six blanks.
    static constexpr std::string_view kOwnLogModule = "Korvix      ";

    // viewReady is the flag the trace reader reads before it delivers a block; the other
    // pieces must outlive the view.
    CKorvixView(ModuleNameCheck isModuleName, std::atomic<int>& viewReady,
                platform::SettingsStore& settings, FileDialog& fileDialog,
                const SystemInfoSource& systemInfoSource);
    // Sets ViewReady to 0 before anything else; an open log file is closed.
    ~CKorvixView();
    CKorvixView(const CKorvixView&) = delete;
    CKorvixView& operator=(const CKorvixView&) = delete;

    void AddObserver(TraceViewObserver* observer);
    void RemoveObserver(TraceViewObserver* observer);

    // --- What the list shows ---
    size_t RowCount() const { return rows_.Count() - pendingRemovals_; }
    // Index 0 is the oldest row. Valid until the row is removed.
    RowView Row(size_t index) const { return rows_.At(pendingRemovals_ + index); }
    const ColumnLayout& Columns() const { return columns_; }
    // The width the user gave a column by dragging its edge.
    void SetColumnWidth(int column, int width) { columns_.SetWidth(column, width); }

    int MaxLines() const { return maxLines_; }
    // The number the next row receives.
    int64_t LineCounter() const { return lineCounter_; }
    bool AutoScroll() const { return autoScroll_; }
    bool Logging() const { return logging_; }
    const std::string& LogFileName() const { return logFileName_; }
    const std::string& SavePath() const { return savePath_; }

    // --- The highlight rule, which the window applies while it draws the rows ---
    bool HighlightEnabled() const { return highlight_.enabled; }
    // kHighlightModule or kHighlightText.
    int HighlightColumn() const { return highlight_.column; }
    const std::string& HighlightPattern() const { return highlight_.pattern; }
    void SetHighlight(HighlightRule rule);
    // Whether the rule marks the row at index.
    bool IsHighlighted(size_t index) const { return highlight_.Matches(Row(index)); }
    // The rules beyond the dialog's, read from the settings when the view is made; setting
    // them stores them there.
    const HighlightRules& MoreHighlights() const { return moreHighlights_; }
    void SetMoreHighlights(HighlightRules rules);
    // The background of the row at index: the dialog rule's yellow, else the colour of the
    // first other rule that marks it.
    std::optional<RowColour> HighlightColour(size_t index) const {
        return HighlightColour(Row(index));
    }
    // The same for row, one of the view's or a copy of one.
    std::optional<RowColour> HighlightColour(const RowView& row) const;

    // --- The list's own operations ---
    // Columns from the settings (first time only), the system report, then ViewReady = 1.
    void OnInitialUpdate();
    // Parses the block in place (a NUL is written over each line's terminator); reads no
    // byte at or beyond block + size.
    void AppendTraceBlock(char* block, size_t size = kTraceBlockSize);
    // One own row: local time, module "Korvix", the text unchanged (it may be empty).
    void AppendOwnLine(std::string_view text);
    // The cap from the Buffersize dialog (0 to 99999); the oldest rows beyond it go at once.
    void SetMaxLines(int maxLines);
    void ToggleScrolling();
    // Removes all rows, starts numbering at 0 again and writes the system report.
    void ClearDebug();
    void SaveColumnWidths();
    void WriteSystemReport();

    // --- Log file and row files ---
    void ToggleLog();
    void CloseLog();
    // Save, Save As and Open add one own row naming the file when it cannot be opened, read
    // or written, and return false then. Cancel in the file dialog is no failure.
    // Save to SavePath, asking for it first when it is empty.
    bool SaveRows();
    bool SaveRowsAs();
    // Appends the rows of a chosen file; the next Save asks for a name again. A file with
    // more rows than the largest cap leaves its last rows in the list. Only a regular file
    // is read. The file is read in pieces, with the pacer asked after each (without one, to
    // the end at once); a new load ends the one before.
    bool LoadRows();
    void SetLoadPacer(LoadPacer pacer) { loadPacer_ = std::move(pacer); }
    // Reads on where the pacer said Later; false when reading failed (said in an own row).
    bool ContinueLoad();
    bool Loading() const { return loading_ != nullptr; }
    // Writes all rows to SavePath.
    bool WriteRowFile();

  private:
    class Batch;

    // Inlined into the per-line loop, where the texts then never leave the registers.
    [[gnu::always_inline]] void AppendRow(const RowTexts& texts, RowKind kind) {
        rows_.Append(texts, kind);
        ++batchAdded_;
    }
    // Takes away the oldest row when the list holds more than MaxLines rows.
    void RemoveFirstRowOverCap() {
        if (RowCount() > static_cast<size_t>(maxLines_)) ++pendingRemovals_;
    }
    void RemoveRowsDownTo(size_t limit);
    RowFileReader::Progress ReadLoadPiece();
    void ReportUnreadable(const std::string& path);
    // Hands the rows logged in this batch to the log file; a failed write ends logging.
    void WriteLog();
    void ReportLogWriteFailure();
    // Shows the file dialog of this use with the options that belong to it.
    std::optional<std::string> ChooseFile(FileDialogUse use);
    void FinishBatch();
    void CountRow();
    void ResetLineCounter();

    // Rows read from a file are announced this many at a time.
    static constexpr size_t kLoadBatchRows = 4096;
    // A piece of a file load: small enough to keep a window responsive between pieces.
    static constexpr size_t kLoadPieceBytes = 1024 * 1024;

    ModuleNameCheck isModuleName_;
    std::atomic<int>& viewReady_;
    platform::SettingsStore& settings_;
    FileDialog& fileDialog_;
    const SystemInfoSource& systemInfoSource_;

    RowStore rows_;
    ColumnLayout columns_;
    bool columnsInserted_ = false;
    int maxLines_ = kInitialMaxLines;
    int64_t lineCounter_ = 0;
    RowNumberText lineCounterText_{0};  // lineCounter_ as the "#" column shows it
    bool autoScroll_ = true;

    LogFile logFile_;
    bool logging_ = false;
    std::string logFileName_;
    std::string savePath_;
    HighlightRule highlight_;
    HighlightRules moreHighlights_;

    std::unique_ptr<RowFileReader> loading_;  // the file being loaded, if any
    std::string loadingPath_;
    LoadPacer loadPacer_;

    std::vector<TraceViewObserver*> observers_;
    int batchDepth_ = 0;
    size_t batchFirstAdded_ = 0;
    size_t batchAdded_ = 0;
    size_t pendingRemovals_ = 0;
    bool scrollRequested_ = false;
};

// The cap the Buffersize dialog's text gives: its decimal value, 0 for an empty text.
int MaxLinesFromText(std::string_view text);

}  // namespace traceview
