// The log file and row files, read back byte for byte from real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "traceview/row_file.h"
#include "view_fixture.h"

namespace traceview::testing {
namespace {

using namespace std::string_literals;

// An own row whose text ends in a line feed of its own, as the ".level" syntax line does.
const std::string kLineEndingInLineFeed =
    "Use the following syntax: \".level <level> <DriverID>\" or \".level <level>\"\n";

// Rows reach the log only once logging is on: the announcement row, the row just before "hello",
// is not in the file, so the first logged row is 13. Each row is written as the number
// right-aligned in five places, then time, module and text joined by tabs, ended by CR LF. Own
// rows carry the fixed time and the padded own module name, and a fed record without module and
// time leaves both fields empty.
TEST_F(TraceViewTest, NewLogFileGetsEveryLaterRow) {
    std::string path = TempPath("new.nxb");
    dialog_.Answer(path);
    View().ToggleLog();
    ASSERT_TRUE(View().Logging());
    EXPECT_EQ(View().LogFileName(), path);
    EXPECT_EQ(TextsOf(View()).back(), "The new log-file for all drivers has the name: " + path);

    View().AppendOwnLine("hello");
    // The s suffix keeps the embedded NULs: each record ends in one NUL, and the trace block ends
    // in an empty record.
    Feed("DRV 12:00:01,500 started\0plain\0\0"s);
    // The text's own trailing line feed comes out as a CR LF of its own, so this row ends in two
    // CR LF pairs.
    View().AppendOwnLine(kLineEndingInLineFeed);
    View().ToggleLog();

    EXPECT_FALSE(View().Logging());
    EXPECT_EQ(TextsOf(View()).back(), "Logging to " + path + " stopped!");
    EXPECT_EQ(dialog_.Requests().size(), 1u) << "stopping shows no dialog";
    EXPECT_EQ(ReadWholeFile(path),
              "   13\t09:05:03,007\tKorvix      \thello\r\n"
              "   14\t12:00:01,500\tDRV\tstarted\r\n"
              "   15\t\t\tplain\r\n"
              "   16\t09:05:03,007\tKorvix      \tUse the following syntax: \".level <level> "
              "<DriverID>\" or \".level <level>\"\r\n\r\n");
}

// Cancelling the log dialog gives nothing back: logging stays off and no row is added. The dialog
// does not offer to replace an existing file, because a chosen file that exists is appended to, as
// the next test shows.
TEST_F(TraceViewTest, LogFileDialogAppendsWithoutAsking) {
    dialog_.Answer(std::nullopt);
    View().ToggleLog();
    ASSERT_EQ(dialog_.Requests().size(), 1u);
    const ScriptedFileDialog::Request& request = dialog_.Requests()[0];
    EXPECT_EQ(request.use, FileDialogUse::LogFile);
    EXPECT_TRUE(request.options.saveStyle);
    EXPECT_TRUE(request.options.hideReadOnly);
    EXPECT_FALSE(request.options.promptReplace);
    EXPECT_EQ(request.options.defaultExtension, "nxb");
    EXPECT_EQ(request.options.initialName, "Noname");
    EXPECT_EQ(request.options.filter, "Nxb Log Files (*.nxb)|*.nxb|All Files (*.*)|*.*||");
    EXPECT_FALSE(View().Logging());
    EXPECT_EQ(View().RowCount(), reportRows_) << "Cancel adds nothing";
}

// The earlier content stays at the front, and the first fed row follows it unchanged in form.
TEST_F(TraceViewTest, ExistingLogFileIsAppendedTo) {
    std::string path = TempPath("old.nxb");
    WriteWholeFile(path, "old line\r\n");
    dialog_.Answer(path);
    View().ToggleLog();
    EXPECT_EQ(TextsOf(View()).back(), "The log for all drivers is appended to: " + path);
    Feed("A\0\0"s);
    EXPECT_EQ(ReadWholeFile(path), "old line\r\n   13\t\t\tA\r\n");
}

// Opening fails because the folder does not exist, so logging stays off and the failure is told in
// a row naming the path.
TEST_F(TraceViewTest, LogFileThatCannotBeOpenedLeavesLoggingOff) {
    std::string path = TempPath("missing-folder/log.nxb");
    dialog_.Answer(path);
    View().ToggleLog();
    EXPECT_FALSE(View().Logging());
    EXPECT_EQ(TextsOf(View()).back(), "The open procedure for the file: " + path + " has failed !");
}

// /dev/full opens, but every write to it fails with no space left on the device, so logging starts
// and then fails on the first fed row.
TEST_F(TraceViewTest, FailedLogWriteStopsLoggingWithOneRow) {
    dialog_.Answer("/dev/full");
    View().ToggleLog();
    ASSERT_EQ(TextsOf(View()).back(), "The log for all drivers is appended to: /dev/full");
    ASSERT_TRUE(View().Logging());
    Feed("first\0second\0\0"s);
    // The failed write turns logging off and adds exactly one row after the fed rows, which are
    // still shown in the list.
    EXPECT_FALSE(View().Logging());
    std::vector<std::string> texts = TextsOf(View());
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(texts.end() - 3, texts.end()),
        (std::vector<std::string>{
            "first", "second", "Writing to the log-file /dev/full has failed, logging stopped !"}));
    // The failure already closed the log, so a later CloseLog finds none to close.
    View().CloseLog();
    EXPECT_EQ(TextsOf(View()).back(), "There is no existing log file for all drivers !");
}

// Whoever shows the rows of a trace block finds them in the log file already, so a monitor
// killed right after showing a row has logged it.
class LogReadingObserver final : public TraceViewObserver {
  public:
    // Snapshots the whole log file at each RowsAdded notice, so a test can see what had been
    // written by the time the rows were announced.
    explicit LogReadingObserver(std::filesystem::path path) : path_(std::move(path)) {}
    void RowsAdded(size_t, size_t) override { logAtNotice.push_back(ReadWholeFile(path_)); }
    std::vector<std::string> logAtNotice;

  private:
    std::filesystem::path path_;
};

// Both records of the block are in the file at the block's single notice, and the own row is in it
// at its own notice. Each notice therefore comes after the rows it announces have been written.
TEST_F(TraceViewTest, RowsAreLoggedBeforeTheyAreShown) {
    std::string path = TempPath("shown.nxb");
    dialog_.Answer(path);
    View().ToggleLog();
    LogReadingObserver observer(path);
    View().AddObserver(&observer);
    Feed("DRV 12:00:01,500 one\0two\0\0"s);
    View().AppendOwnLine("own");
    View().RemoveObserver(&observer);
    EXPECT_EQ(observer.logAtNotice,
              (std::vector<std::string>{"   13\t12:00:01,500\tDRV\tone\r\n   14\t\t\ttwo\r\n",
                                        "   13\t12:00:01,500\tDRV\tone\r\n   14\t\t\ttwo\r\n"
                                        "   15\t09:05:03,007\tKorvix      \town\r\n"}));
}

// Nothing is logged between opening and closing, and the closed log takes no later rows, so the
// file stays empty; the second close only reports that no log exists.
TEST_F(TraceViewTest, CloseLogTwice) {
    std::string path = TempPath("closed.nxb");
    dialog_.Answer(path);
    View().ToggleLog();
    View().CloseLog();
    EXPECT_FALSE(View().Logging());
    EXPECT_EQ(TextsOf(View()).back(),
              "The log-file for all drivers with the name: " + path + " has been closed !");
    View().CloseLog();
    EXPECT_EQ(TextsOf(View()).back(), "There is no existing log file for all drivers !");
    Feed("after\0\0"s);
    EXPECT_EQ(ReadWholeFile(path), "");
}

// With logging on, ClearDebug writes each report row it puts back into the log, every one with the
// fixed time and the padded own module name.
TEST_F(TraceViewTest, ClearDebugWritesTheReportIntoTheLog) {
    std::string path = TempPath("report.nxb");
    dialog_.Answer(path);
    View().ToggleLog();
    View().ClearDebug();
    std::string expected;
    for (size_t index = 0; index < View().RowCount(); ++index) {
        Row row = RowAt(View(), index);
        expected += row.number + "\t" + kFixedTime + "\tKorvix      \t" + row.text + "\r\n";
    }
    EXPECT_EQ(View().RowCount(), reportRows_);
    EXPECT_EQ(ReadWholeFile(path), expected);
}

// SetMaxLines(0) leaves no rows, so the saved file holds only the four rows added afterwards,
// numbered on from 12 because the line counter keeps running; the cap of 10 drops none of them.
// Unlike the log, the save writes the module name unpadded.
TEST_F(TraceViewTest, SaveAsWritesEveryRowAsTheListShowsIt) {
    View().ClearDebug();
    View().SetMaxLines(0);
    View().SetMaxLines(10);
    View().AppendOwnLine("own");
    Feed("DRV 12:00:01,500 started\0plain\0\0"s);
    View().AppendOwnLine(kLineEndingInLineFeed);
    std::string path = TempPath("rows.nxb");
    dialog_.Answer(path);
    View().SaveRowsAs();
    EXPECT_EQ(View().SavePath(), path);
    EXPECT_EQ(ReadWholeFile(path),
              "   12\t09:05:03,007\tKorvix\town\r\n"
              "   13\t12:00:01,500\tDRV\tstarted\r\n"
              "   14\t\t\tplain\r\n"
              "   15\t09:05:03,007\tKorvix\tUse the following syntax: \".level <level> "
              "<DriverID>\" or \".level <level>\"\r\n\r\n");
    // The save dialog, unlike the log dialog, asks before replacing a file.
    const ScriptedFileDialog::Request& request = dialog_.Requests().back();
    EXPECT_EQ(request.use, FileDialogUse::Save);
    EXPECT_TRUE(request.options.saveStyle);
    EXPECT_TRUE(request.options.promptReplace);
}

// Cancelling the dialog counts as success and leaves the save path empty, so the next SaveRows
// asks again.
TEST_F(TraceViewTest, SaveAsksOnlyUntilItHasAPath) {
    dialog_.Answer(std::nullopt);
    EXPECT_TRUE(View().SaveRows());
    EXPECT_EQ(View().SavePath(), "");
    std::string path = TempPath("saved.nxb");
    dialog_.Answer(path);
    View().SaveRows();
    EXPECT_EQ(dialog_.Requests().size(), 2u);
    EXPECT_EQ(View().SavePath(), path);

    // With a known path, SaveRows rewrites the file from scratch: the stale content is gone, and
    // the newly fed row is in it.
    WriteWholeFile(path, "stale\r\n");
    Feed("more\0\0"s);
    EXPECT_TRUE(View().SaveRows());
    EXPECT_EQ(dialog_.Requests().size(), 2u) << "a known path is used without asking";
    std::string content = ReadWholeFile(path);
    EXPECT_EQ(content.find("stale"), std::string::npos);
    EXPECT_NE(content.find("\t\t\tmore\r\n"), std::string::npos);
}

// A path in a missing folder fails to open, and /dev/full fails to write. Either way SaveRowsAs
// returns false, still keeps the path, and adds one row naming it.
TEST_F(TraceViewTest, SaveThatCannotWriteItsFileSaysSo) {
    for (std::string path : {TempPath("missing-folder/rows.nxb").string(), "/dev/full"s}) {
        size_t before = View().RowCount();
        dialog_.Answer(path);
        EXPECT_FALSE(View().SaveRowsAs()) << path;
        EXPECT_EQ(View().SavePath(), path);
        EXPECT_EQ(View().RowCount(), before + 1) << path;
        EXPECT_EQ(TextsOf(View()).back(), "The file " + path + " could not be written !");
    }
}

// Loaded lines keep their own numbers and fields: a line is cut at its first three tabs, later
// tabs stay in the text, a line without tabs fills only the number, and a bare LF ends a line too.
// The line counter still grows by one per line, the cap of 2 is ignored, and loaded rows are of
// kind Other.
TEST_F(TraceViewTest, OpenAppendsTheFileRowsAsTheyStand) {
    View().SetMaxLines(2);
    std::string path = TempPath("three.nxb");
    WriteWholeFile(path,
                   "   7\t10:00:00,000\tDRV\tfirst\r\n"
                   "   8\t\t\tsecond\twith\ttabs\r\n"
                   "only number\n");
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    size_t before = View().RowCount();
    int64_t counter = View().LineCounter();
    dialog_.Answer(path);
    View().LoadRows();

    EXPECT_EQ(dialog_.Requests().back().use, FileDialogUse::Open);
    EXPECT_FALSE(dialog_.Requests().back().options.saveStyle);
    EXPECT_EQ(View().LineCounter(), counter + 3);
    ASSERT_EQ(View().RowCount(), before + 3) << "the cap does not apply to loaded rows";
    EXPECT_EQ(RowAt(View(), before), (Row{"   7", "10:00:00,000", "DRV", "first", RowKind::Other}));
    EXPECT_EQ(RowAt(View(), before + 1),
              (Row{"   8", "", "", "second\twith\ttabs", RowKind::Other}));
    EXPECT_EQ(RowAt(View(), before + 2), (Row{"only number", "", "", "", RowKind::Other}));
    EXPECT_EQ(observer.notices, (std::vector<Notice>{{Notice::Added, before, 3}}))
        << "one notice and no scroll";
}

// Open empties the save path even when the file holds no rows, and an empty file loads without
// error and adds nothing.
TEST_F(TraceViewTest, OpenEmptiesSavePathAndReportsAFileThatCannotBeRead) {
    dialog_.Answer(TempPath("first.nxb").string());
    View().SaveRowsAs();
    std::string empty = TempPath("empty.nxb");
    WriteWholeFile(empty, "");
    dialog_.Answer(empty);
    EXPECT_TRUE(View().LoadRows());
    EXPECT_EQ(View().SavePath(), "");
    EXPECT_EQ(View().RowCount(), reportRows_);

    const std::string fifo = TempPath("rows.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A folder, a device without end and a FIFO nobody writes into are no row files.
    for (std::string path : {TempPath("does-not-exist.nxb").string(), TempPath("").string(),
                             std::string("/dev/zero"), fifo}) {
        // Each path fails to load, returns false and adds exactly one row naming it. TempPath of
        // an empty name is the temporary folder itself.
        size_t before = View().RowCount();
        dialog_.Answer(path);
        EXPECT_FALSE(View().LoadRows()) << path;
        EXPECT_EQ(View().RowCount(), before + 1) << path;
        EXPECT_EQ(TextsOf(View()).back(), "The file " + path + " could not be read !");
    }

    // Open emptied the save path, so SaveRows asks for a name again; cancelling still returns
    // true.
    dialog_.Answer(std::nullopt);
    EXPECT_TRUE(View().SaveRows()) << "Save after Open asks for a name again";
    EXPECT_EQ(dialog_.Requests().back().use, FileDialogUse::Save);
}

// With N for kLargestMaxLines, the file has rows numbered 0 to N+9999. The line counter grows by
// all of them, but the list keeps only the last N, so the first kept row is number 10000 and the
// last is N+9999.
TEST_F(TraceViewTest, OpenOfMoreRowsThanTheLargestCapKeepsTheLastOnes) {
    const size_t fileRows = CKorvixView::kLargestMaxLines + 10000;
    std::string bytes;
    for (size_t index = 0; index < fileRows; ++index)
        bytes += std::to_string(index) + "\t\t\trow\r\n";
    std::string path = TempPath("many.nxb");
    WriteWholeFile(path, bytes);
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    int64_t counter = View().LineCounter();
    dialog_.Answer(path);
    ASSERT_TRUE(View().LoadRows());

    EXPECT_EQ(View().LineCounter(), counter + int64_t(fileRows));
    ASSERT_EQ(View().RowCount(), size_t(CKorvixView::kLargestMaxLines));
    EXPECT_EQ(RowAt(View(), 0).number, std::to_string(fileRows - View().RowCount()));
    EXPECT_EQ(RowAt(View(), View().RowCount() - 1).number, std::to_string(fileRows - 1));
    // Every row was announced, in batches, so whoever prints them printed them all.
    ASSERT_EQ(observer.printed.size(), fileRows);
    // The printed form ends in a bare LF, not the file's CR LF.
    EXPECT_EQ(observer.printed.back(), std::to_string(fileRows - 1) + "\t\t\trow\n");
    // More than two notices shows the load was announced in several batches rather than at once.
    EXPECT_GT(observer.notices.size(), 2u);
}

// Save then Open gives back every cell, including a tab inside the text, a text of one space, a
// double space and a 5000-character line. Only the kind differs, since loaded rows come back as
// Other.
TEST_F(TraceViewTest, SaveAndOpenGiveTheSameTexts) {
    Feed("DRV 12:00:01,500 tab\there\0 \0MOD  x\0\0"s);
    View().AppendOwnLine(std::string(5000, 'L'));
    std::vector<Row> saved = AllRows(View());
    std::string path = TempPath("round.nxb");
    dialog_.Answer(path);
    ASSERT_TRUE(View().SaveRowsAs());

    // Empties the list so that only the loaded rows are compared with the saved ones.
    View().SetMaxLines(0);
    dialog_.Answer(path);
    ASSERT_TRUE(View().LoadRows());
    std::vector<Row> loaded = AllRows(View());
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t index = 0; index < saved.size(); ++index) {
        saved[index].kind = RowKind::Other;
        EXPECT_EQ(loaded[index], saved[index]);
    }
}

// One splitting case: its name, the raw bytes, and the lines they must give.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};
// Lets gtest print a case by its name instead of its bytes, which for LongLine run to 100000
// characters.
void PrintTo(const LineCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Only LF ends a line, and only a CR right before it is dropped: an inner CR, the first of two CRs
// and a CR at the very end of the input stay in the line. A last line without an end is still
// given, and no input gives no lines.
const LineCase kLineCases[] = {
    {"Empty", "", {}},
    {"CrLf", "a\r\nb\r\n", {"a", "b"}},
    {"BareLf", "a\nb\n", {"a", "b"}},
    {"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
    {"EmptyLines", "\r\n\r\n", {"", ""}},
    {"InnerCr", "a\rb\r\n", {"a\rb"}},
    {"TwoCrs", "a\r\r\n", {"a\r"}},
    {"TrailingCrAtEnd", "a\r", {"a\r"}},
    {"LongLine", std::string(100000, 'x') + "\r\n", {std::string(100000, 'x')}},
};

class LineTable : public ::testing::TestWithParam<LineCase> {};

// Cutting the bytes into pieces of 1, 2 or 7 bytes or 1 MiB must not change the lines, so a CR LF
// split across two Feed calls is still one line end. Finish hands over a last line that has no
// end.
TEST_P(LineTable, CutsLinesAlikeForAnyPieceSize) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{1} << 20}) {
        std::vector<std::string> lines;
        auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        RowFileLineSplitter splitter;
        std::string_view bytes = GetParam().bytes;
        for (size_t start = 0; start < bytes.size(); start += piece) {
            splitter.Feed(bytes.substr(start, piece), collect);
        }
        splitter.Finish(collect);
        EXPECT_EQ(lines, GetParam().lines) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(RowFiles, LineTable, ::testing::ValuesIn(kLineCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// With the longest line set to 4 bytes, a longer line keeps only its first 4, and the rest up to
// the line end is dropped. In "abcd\r\n" the CR is the fifth byte and is dropped; in "abc\r\r\n"
// the first CR is the fourth byte and stays. A last line without an end is cut the same way at
// Finish.
TEST(RowFileLine, LinesBeyondTheLongestAreCutForAnyPieceSize) {
    const LineCase cases[] = {
        {"Cut", "abcdefg\r\nxy\r\n", {"abcd", "xy"}},
        {"CrAfterTheLongest", "abcd\r\n", {"abcd"}},
        {"SecondCrWithin", "abc\r\r\n", {"abc\r"}},
        {"LastLineWithoutEnd", "x\nabcdefg", {"x", "abcd"}},
    };
    for (const LineCase& c : cases) {
        for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{1} << 20}) {
            std::vector<std::string> lines;
            auto collect = [&](std::string_view line) { lines.emplace_back(line); };
            RowFileLineSplitter splitter(4);
            for (size_t start = 0; start < c.bytes.size(); start += piece) {
                splitter.Feed(std::string_view(c.bytes).substr(start, piece), collect);
            }
            splitter.Finish(collect);
            EXPECT_EQ(lines, c.lines) << c.name << ", pieces of " << piece;
        }
    }
}

// Only the first three tabs split, and the rest stay in the text. Missing columns come back empty,
// and three tabs alone give four empty columns.
TEST(RowFileLine, SplitsIntoFourColumns) {
    RowTexts texts = SplitRowFileLine("1\t2\t3\t4\t5");
    EXPECT_EQ(texts.number, "1");
    EXPECT_EQ(texts.time, "2");
    EXPECT_EQ(texts.module, "3");
    EXPECT_EQ(texts.text, "4\t5");
    texts = SplitRowFileLine("1\t2");
    EXPECT_EQ(texts.time, "2");
    EXPECT_EQ(texts.module, "");
    EXPECT_EQ(texts.text, "");
    texts = SplitRowFileLine("\t\t\t");
    EXPECT_EQ(texts.number, "");
    EXPECT_EQ(texts.text, "");
}

// A missing file, a folder and an endless device each make ReadRowFile return false.
TEST(RowFileRead, ReportsAFileThatCannotBeRead) {
    EXPECT_FALSE(ReadRowFile("/nonexistent/korvix.nxb", [](std::string_view) {}));
    EXPECT_FALSE(ReadRowFile("/tmp", [](std::string_view) {}));
    EXPECT_FALSE(ReadRowFile("/dev/zero", [](std::string_view) {}));
}

// A file of several pieces: Later leaves the rest to ContinueLoad, Stop ends the load where
// it is, GoOn reads to the end at once.
TEST_F(TraceViewTest, FileLoadsGoAsTheirPacerSays) {
    const size_t fileRows = 200000;  // well over one piece
    std::string bytes;
    for (size_t index = 0; index < fileRows; ++index)
        bytes += std::to_string(index) + "\t\t\trow of a file in pieces\r\n";
    const std::string path = TempPath("pieces.nxb").string();
    WriteWholeFile(path, bytes);
    struct Case {
        LoadPace pace;
        bool loadingAfterStart;
        bool allRowsAfterStart;
    } cases[] = {
        {LoadPace::GoOn, false, true},
        {LoadPace::Later, true, false},
        {LoadPace::Stop, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.pace));
        // ClearDebug gives each case a fresh list; the line counter keeps running, so progress is
        // measured from first.
        View().ClearDebug();
        const int64_t first = View().LineCounter();
        int asked = 0;
        // The pacer is asked at least once per load. GoOn lets LoadRows read the whole file; Later
        // returns with the load still running, and each ContinueLoad reads on; Stop ends the load
        // with rows left unread and Loading false.
        View().SetLoadPacer([&] {
            ++asked;
            return each.pace;
        });
        dialog_.Answer(path);
        EXPECT_TRUE(View().LoadRows());
        EXPECT_EQ(View().Loading(), each.loadingAfterStart);
        // The file has been fully read exactly when the counter has grown by one per file line.
        EXPECT_EQ(View().LineCounter() == first + int64_t(fileRows), each.allRowsAfterStart);
        EXPECT_GE(asked, 1);
        while (View().Loading()) EXPECT_TRUE(View().ContinueLoad());
        // A stopped load is not expected to reach the end, so its counter and last row are not
        // checked.
        if (each.pace != LoadPace::Stop) {
            EXPECT_EQ(View().LineCounter(), first + int64_t(fileRows));
            EXPECT_EQ(TextsOf(View()).back(), "row of a file in pieces");
        }
    }
}

}  // namespace
}  // namespace traceview::testing
