/*
 * Keeps the trace list's rows and tells observers about them in batches. Every operation that
 * changes rows opens a Batch. Rows are added to the RowStore at once, but removals are only
 * counted in pendingRemovals_. The closing Batch then announces the added rows before it drops the
 * counted ones. While a batch is open, RowCount and Row already hide the counted rows. Trace
 * blocks, own lines, cap changes, clears and file loads all take this path. Log and file failures
 * are reported as own rows through AppendOwnLine.
 */
#include "traceview/korvix_view.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/local_time.h"
#include "traceview/product_version.h"
#include "traceview/row_file.h"
#include "traceview/row_format.h"

namespace traceview {

// Collects the changes of one operation, so that observers get one notice of added rows,
// one of removed rows and one scroll request for it. Rows the cap takes away during the
// batch stay readable until the added rows have been announced.
class CKorvixView::Batch {
  public:
    // Only the outermost Batch records where its rows start; a nested one, such as AppendOwnLine's
    // when a log failure is reported inside AppendTraceBlock, adds to the same notices.
    explicit Batch(CKorvixView& view) : view_(view) {
        if (view_.batchDepth_++ == 0) view_.batchFirstAdded_ = view_.rows_.Count();
    }
    ~Batch() {
        // The last Batch to close sends the notices, also when it closes because an exception
        // leaves the scope.
        if (--view_.batchDepth_ == 0) view_.FinishBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

  private:
    CKorvixView& view_;
};

CKorvixView::CKorvixView(ModuleNameCheck isModuleName, std::atomic<int>& viewReady,
                         platform::SettingsStore& settings, FileDialog& fileDialog,
                         const SystemInfoSource& systemInfoSource)
    : isModuleName_(std::move(isModuleName)),
      viewReady_(viewReady),
      settings_(settings),
      fileDialog_(fileDialog),
      systemInfoSource_(systemInfoSource),
      moreHighlights_(HighlightRules::Load(settings)) {}

CKorvixView::~CKorvixView() {
    // The members are destroyed after this body, so the flag drops while the rows still exist.
    viewReady_.store(0);
}

void CKorvixView::AddObserver(TraceViewObserver* observer) {
    // A null or already known observer is ignored, so each observer gets each notice once.
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void CKorvixView::RemoveObserver(TraceViewObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void CKorvixView::SetHighlight(HighlightRule rule) {
    highlight_ = std::move(rule);
    for (TraceViewObserver* observer : observers_) observer->HighlightChanged();
}

void CKorvixView::SetMoreHighlights(HighlightRules rules) {
    moreHighlights_ = std::move(rules);
    // Saved at once, so the rules outlive the window; rows do not change, so no Batch is needed,
    // only HighlightChanged.
    moreHighlights_.Save(settings_);
    for (TraceViewObserver* observer : observers_) observer->HighlightChanged();
}

std::optional<RowColour> CKorvixView::HighlightColour(const RowView& row) const {
    // The dialog rule wins over the stored rules, and its colour is the palette's first entry.
    if (highlight_.Matches(row)) return HighlightPalette().front();
    return moreHighlights_.ColourFor(row);
}

void CKorvixView::OnInitialUpdate() {
    // A repeated initial update (a new document) keeps the columns as they are.
    if (!columnsInserted_) {
        columns_.Load(settings_);
        columnsInserted_ = true;
    }
    WriteSystemReport();
    // Set last, so the trace reader delivers no block before the system report rows are in the
    // list.
    viewReady_.store(1);
}

void CKorvixView::AppendTraceBlock(char* block, size_t size) {
    Batch batch(*this);
    TraceBlockReader reader(block, size);
    std::string_view line;
    // The cap is checked before and after each line. With a cap of 3 and 4 rows left by an own
    // line, the first check takes the oldest row; the new row makes 4 again and the second check
    // takes one more.
    while (reader.Next(line)) {
        TraceLine parts = SplitTraceLine(line, isModuleName_);
        RemoveFirstRowOverCap();
        // An empty text gives no row and uses no number.
        if (parts.text.empty()) continue;
        RowTexts texts{lineCounterText_.View(), parts.time, parts.module, parts.text};
        AppendRow(texts, RowKind::Trace);
        // The log gets the number before CountRow advances it, so the log and the list show the
        // same number.
        if (logging_) logFile_.AddSingleLineRow(texts);
        CountRow();
        RemoveFirstRowOverCap();
    }
    // Only recorded; FinishBatch sends a single ScrollToEnd for the whole block.
    if (autoScroll_) scrollRequested_ = true;
    // Called once per block. On failure it ends logging and adds its own row inside this same
    // batch.
    WriteLog();
}

void CKorvixView::AppendOwnLine(std::string_view text) {
    Batch batch(*this);
    std::string time = FormatTimeOfDay(platform::CurrentLocalTime());
    // Checked before the row only, so own rows can leave one row more than the cap.
    RemoveFirstRowOverCap();
    RowTexts texts{lineCounterText_.View(), time, kOwnModule, text};
    AppendRow(texts, RowKind::Other);
    if (autoScroll_) scrollRequested_ = true;
    if (logging_) {
        // The list row was given kOwnModule; only the log entry gets the padded module field.
        texts.module = kOwnLogModule;
        logFile_.AddRow(texts);
    }
    CountRow();
    WriteLog();
}

void CKorvixView::SetMaxLines(int maxLines) {
    Batch batch(*this);
    // A negative cap becomes 0, so SetMaxLines(-5) marks every row for removal.
    maxLines_ = std::max(0, maxLines);
    RemoveRowsDownTo(static_cast<size_t>(maxLines_));
}

void CKorvixView::ToggleScrolling() {
    // Switching scrolling off sends no notice; switching it on sends ScrollToEnd at once through
    // its own batch.
    autoScroll_ = !autoScroll_;
    if (!autoScroll_) return;
    Batch batch(*this);
    scrollRequested_ = true;
}

void CKorvixView::ClearDebug() {
    {
        // The inner scope closes this batch, so the removal notice goes out before numbering
        // restarts and the report rows, numbered from 0, are announced.
        Batch batch(*this);
        RemoveRowsDownTo(0);
    }
    ResetLineCounter();
    WriteSystemReport();
}

void CKorvixView::SaveColumnWidths() {
    columns_.Save(settings_);
}

void CKorvixView::WriteSystemReport() {
    SystemInfo info(systemInfoSource_);
    // Without an enclosing Batch, as in OnInitialUpdate, each report line is announced on its own.
    for (const std::string& line : SystemReportLines(info, ProductVersionText())) {
        AppendOwnLine(line);
    }
}

void CKorvixView::ToggleLog() {
    if (logging_) {
        const bool closed = logFile_.Close();
        // Logging is cleared before the message, so the "stopped" row is not written to the closed
        // log.
        logging_ = false;
        AppendOwnLine("Logging to " + logFileName_ + " stopped!");
        if (!closed) ReportLogWriteFailure();
        return;
    }
    std::optional<std::string> path = ChooseFile(FileDialogUse::LogFile);
    // Cancel leaves logging off and the earlier file name unchanged.
    if (!path) return;
    logFileName_ = std::move(*path);
    // The message is added before logging starts, so it never reaches the log itself.
    switch (logFile_.Open(logFileName_)) {
        case LogFile::OpenResult::Created:
            AppendOwnLine("The new log-file for all drivers has the name: " + logFileName_);
            logging_ = true;
            break;
        case LogFile::OpenResult::Appended:
            AppendOwnLine("The log for all drivers is appended to: " + logFileName_);
            logging_ = true;
            break;
        case LogFile::OpenResult::Failed:
            AppendOwnLine("The open procedure for the file: " + logFileName_ + " has failed !");
            break;
    }
}

void CKorvixView::CloseLog() {
    if (!logging_) {
        AppendOwnLine("There is no existing log file for all drivers !");
        return;
    }
    const bool closed = logFile_.Close();
    logging_ = false;
    AppendOwnLine("The log-file for all drivers with the name: " + logFileName_ +
                  " has been closed !");
    if (!closed) ReportLogWriteFailure();
}

void CKorvixView::WriteLog() {
    // Nothing happens when logging is off or the write succeeds. On failure logging is cleared
    // before the report, so the report row is not written to the log again.
    if (!logging_ || logFile_.Write()) return;
    logFile_.Close();
    logging_ = false;
    ReportLogWriteFailure();
}

void CKorvixView::ReportLogWriteFailure() {
    AppendOwnLine("Writing to the log-file " + logFileName_ + " has failed, logging stopped !");
}

bool CKorvixView::SaveRows() {
    // The first save asks for a path; cancel leaves savePath_ empty and returns true, because
    // cancel is no failure.
    if (savePath_.empty()) {
        std::optional<std::string> path = ChooseFile(FileDialogUse::Save);
        if (path) savePath_ = std::move(*path);
    }
    if (savePath_.empty()) return true;
    return WriteRowFile();
}

bool CKorvixView::SaveRowsAs() {
    std::optional<std::string> path = ChooseFile(FileDialogUse::Save);
    if (!path) return true;
    savePath_ = std::move(*path);
    return WriteRowFile();
}

bool CKorvixView::LoadRows() {
    std::optional<std::string> path = ChooseFile(FileDialogUse::Open);
    if (!path) return true;
    savePath_.clear();
    // The new reader replaces any earlier one, which ends a load still in progress.
    loading_ = std::make_unique<RowFileReader>();
    if (!loading_->Open(*path)) {
        loading_.reset();
        ReportUnreadable(*path);
        return false;
    }
    loadingPath_ = std::move(*path);
    return ContinueLoad();
}

bool CKorvixView::ContinueLoad() {
    // Done and failure both drop the reader; only failure is reported and returns false. Without a
    // pacer GoOn is taken, so the file is read to its end in this call; Later keeps the reader for
    // the next ContinueLoad.
    while (loading_) {
        const RowFileReader::Progress progress = ReadLoadPiece();
        if (progress != RowFileReader::Progress::More) {
            loading_.reset();
            if (progress == RowFileReader::Progress::Done) return true;
            ReportUnreadable(loadingPath_);
            return false;
        }
        switch (loadPacer_ ? loadPacer_() : LoadPace::GoOn) {
            case LoadPace::GoOn:
                break;
            case LoadPace::Later:
                return true;
            case LoadPace::Stop:
                loading_.reset();
                return true;
        }
    }
    return true;
}

RowFileReader::Progress CKorvixView::ReadLoadPiece() {
    // Loaded rows keep the numbers of the file; the cap, scrolling and the log stay out of it.
    // They are announced a batch at a time, and beyond the largest cap the oldest rows go, so
    // that a file of any size needs no more memory than a full list.
    std::optional<Batch> batch(std::in_place, *this);
    // The batch is closed and reopened every kLoadBatchRows rows. A piece of 10000 rows is
    // announced as 4096, 4096, then 1808 rows when the function returns and the batch is
    // destroyed. Each close also drops the rows beyond kLargestMaxLines.
    return loading_->ReadPiece(kLoadPieceBytes, [this, &batch](std::string_view line) {
        AppendRow(SplitRowFileLine(line), RowKind::Other);
        CountRow();
        RemoveRowsDownTo(kLargestMaxLines);
        if (batchAdded_ < kLoadBatchRows) return;
        batch.reset();
        batch.emplace(*this);
    });
}

void CKorvixView::ReportUnreadable(const std::string& path) {
    AppendOwnLine("The file " + path + " could not be read !");
}

std::optional<std::string> CKorvixView::ChooseFile(FileDialogUse use) {
    return fileDialog_.Choose(use, FileDialogOptionsFor(use));
}

bool CKorvixView::WriteRowFile() {
    // The qualified name calls the free function, not this member.
    if (traceview::WriteRowFile(savePath_, rows_)) return true;
    AppendOwnLine("The file " + savePath_ + " could not be written !");
    return false;
}

void CKorvixView::RemoveRowsDownTo(size_t limit) {
    // Only counts the removals. RowCount already leaves out earlier counted rows, so with 120 rows
    // and a limit of 100 a first call counts 20 and a second call counts none.
    if (RowCount() > limit) pendingRemovals_ += RowCount() - limit;
}

void CKorvixView::CountRow() {
    ++lineCounter_;
    lineCounterText_.Increment();
}

void CKorvixView::ResetLineCounter() {
    lineCounter_ = 0;
    lineCounterText_ = RowNumberText(0);
}

void CKorvixView::FinishBatch() {
    size_t first = batchFirstAdded_;
    // The batch state is taken and reset before any notice, so the next batch starts from zero.
    size_t added = std::exchange(batchAdded_, 0);
    size_t removed = std::exchange(pendingRemovals_, 0);
    bool scroll = std::exchange(scrollRequested_, false);
    // The removed rows are still in place here, so observers can read every added row.
    if (added > 0) {
        for (TraceViewObserver* observer : observers_) observer->RowsAdded(first, added);
    }
    if (removed > 0) {
        // The removal comes after RowsAdded, so observers could still read every added row.
        rows_.RemoveFirst(removed);
        for (TraceViewObserver* observer : observers_) observer->RowsRemoved(removed);
    }
    if (scroll) {
        for (TraceViewObserver* observer : observers_) observer->ScrollToEnd();
    }
}

int MaxLinesFromText(std::string_view text) {
    int value = 0;
    // A failed or out-of-range parse leaves value at 0, and parsing stops at the first non-digit:
    // "120x" gives 120, "abc" gives 0, "-7" gives -7 and then 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::max(0, value);
}

}  // namespace traceview
