// Trace blocks: the split of lines into rows, the numbering, the cap and the notices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "view_fixture.h"

namespace traceview::testing {
namespace {

using namespace std::string_literals;

// The three cells parsed from a trace line; the number and kind are checked separately.
struct Cells {
    std::string time, module, text;
    bool operator==(const Cells&) const = default;
};
void PrintTo(const Cells& cells, std::ostream* out) {
    *out << "{'" << cells.time << "' '" << cells.module << "' '" << cells.text << "'}";
}

struct BlockCase {
    const char* name;
    std::string bytes;
    std::vector<Cells> rows;
};
void PrintTo(const BlockCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Time words of 19 characters are accepted, while 20 characters make the whole line plain text.
const std::string k19(19, 't');
const std::string k20(20, 't');

// Each block ends with two NULs, which mark the end of the data. A first word is only a module
// when it is registered, compared regardless of case. The time needs a blank after it, and the
// text after the time keeps its blanks. Leading zeros are stripped, so lines made only of zeros
// and empty lines give no row. A line with a module and time but no text gives no row. A NUL
// straight after a line end, or as the first byte, ends the block.
const BlockCase kBlockCases[] = {
    {"ModuleTimeText", "DRV 12:00:01,500 started\0\0"s, {{"12:00:01,500", "DRV", "started"}}},
    {"ModuleInOtherCase", "drv 12:00:01,500 started\0\0"s, {{"12:00:01,500", "drv", "started"}}},
    {"FiveCharacterModule", "FIVE5 t x\0\0"s, {{"t", "FIVE5", "x"}}},
    {"FirstWordOfSix", "DRIVER 12:00 x\0\0"s, {{"", "", "DRIVER 12:00 x"}}},
    {"UnregisteredWord", "ABC 12:00 x\0\0"s, {{"", "", "ABC 12:00 x"}}},
    {"NoBlankAfterTime", "DRV 12:00:01\0\0"s, {{"", "", "DRV 12:00:01"}}},
    {"TimeWordOf19", "DRV " + k19 + " x\0\0"s, {{k19, "DRV", "x"}}},
    {"TimeWordOf20", "DRV " + k20 + " x\0\0"s, {{"", "", "DRV " + k20 + " x"}}},
    {"NothingAfterTime", "DRV 12:00:01 \0\0"s, {}},
    {"EmptyTimeWord", "DRV  text\0\0"s, {{"", "DRV", "text"}}},
    {"TextKeepsBlanks", "DRV t  a b \0\0"s, {{"t", "DRV", " a b "}}},
    {"LeadingBlank", " x\0\0"s, {{"", "", " x"}}},
    {"LeadingZeros", "007 abc\0\0"s, {{"", "", "7 abc"}}},
    {"OnlyZerosThenMore", "0\0B\0\0"s, {{"", "", "B"}}},
    {"ZerosAndLineEnds", "0\r\n00\0B\0\0"s, {{"", "", "B"}}},
    {"TwoLines", "A\0B\0\0"s, {{"", "", "A"}, {"", "", "B"}}},
    {"FirstByteNul", "\0A\0\0"s, {}},
    {"CrLfThenNul", "A\r\n\0B\0\0"s, {{"", "", "A"}, {"", "", "B"}}},
    {"LfThenNul", "A\n\0B\0\0"s, {{"", "", "A"}, {"", "", "B"}}},
    {"CrThenNul", "A\r\0B\0\0"s, {{"", "", "A"}, {"", "", "B"}}},
    {"LineEndsWithoutNul", "A\rB\nC\0\0"s, {{"", "", "A"}, {"", "", "B"}, {"", "", "C"}}},
    {"EmptyLinesBetween", "A\n\n\nB\0\0"s, {{"", "", "A"}, {"", "", "B"}}},
    {"EndsAfterLfNulNul", "A\n\0\0B\0\0"s, {{"", "", "A"}}},
};

// A value-parameterised fixture, so each entry of kBlockCases runs against a fresh view.
class BlockTable : public TraceViewTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTable, GivesItsRowsWithConsecutiveNumbers) {
    Feed(GetParam().bytes);
    std::vector<Row> rows = RowsAfterReport();
    std::vector<Cells> cells;
    for (size_t index = 0; index < rows.size(); ++index) {
        cells.push_back({rows[index].time, rows[index].module, rows[index].text});
        // The first row after the report carries the number reportRows_. Numbers are right-aligned
        // in five characters, so the three blanks only fit while that number has two digits.
        EXPECT_EQ(rows[index].number, "   " + std::to_string(reportRows_ + index));
        EXPECT_EQ(rows[index].kind, RowKind::Trace);
    }
    EXPECT_EQ(cells, GetParam().rows);
    // LineCounter counts every numbered row, the report rows and the trace rows together.
    EXPECT_EQ(View().LineCounter(), static_cast<int64_t>(reportRows_ + GetParam().rows.size()));
}

// Each instance is named after its case, so a failure names the block that broke.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockTable, ::testing::ValuesIn(kBlockCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Parsing is done in place: each CR and LF is overwritten with NUL, which turns "A\rB\nC" into
// three NUL-ended strings.
TEST_F(TraceViewTest, WritesNulOverEachTerminator) {
    auto block = MakeBlock("A\rB\nC\0\0"s);
    View().AppendTraceBlock(block.get());
    EXPECT_EQ(std::string(block.get(), 7), "A\0B\0C\0\0"s);
}

// "A\0" followed by 'x' up to the end of the block gives "A" and a final row of kTraceBlockSize −
// 2 'x' characters.
TEST_F(TraceViewTest, BlockWithoutFinalNulEndsAtTheHalf) {
    // The block is allocated with exactly the size of a half, so reading past it is caught
    // by the address sanitizer.
    auto block = MakeBlock("A\0"s, 'x');
    View().AppendTraceBlock(block.get());
    std::vector<Row> rows = RowsAfterReport();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "A");
    EXPECT_EQ(rows[1].text, std::string(kTraceBlockSize - 2, 'x'));

    // A block made entirely of '0' characters is all zeros with no other text, so it adds no rows.
    auto zeros = MakeBlock("", '0');
    View().AppendTraceBlock(zeros.get());
    EXPECT_EQ(RowsAfterReport().size(), 2u);
}

// With an explicit length of 8, only "DRV 1 ab" is read, so the text is "ab" and the last 'c' is
// never touched.
TEST_F(TraceViewTest, BlockOfOtherSizeIsReadOnlyWithinIt) {
    std::string bytes = "DRV 1 abc";
    View().AppendTraceBlock(bytes.data(), bytes.size() - 1);
    ASSERT_EQ(RowsAfterReport().size(), 1u);
    EXPECT_EQ(RowsAfterReport()[0].text, "ab");
}

// Rows are fed in batches of 10000 while the counter stays at or below 99990. The cap is then set
// to 0 so no more rows are kept, but the observer still prints each one. The tail numbers rows up
// to and including 100001.
TEST_F(TraceViewTest, NumberWidensAfter99999) {
    std::string lines;
    for (int line = 0; line < 10000; ++line) lines += "x\0"s;
    while (View().LineCounter() + 10000 <= 99990) Feed(lines);
    View().SetMaxLines(0);
    std::string tail;
    for (int64_t number = View().LineCounter(); number <= 100001; ++number) tail += "x\0"s;
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    Feed(tail);
    ASSERT_GE(observer.printed.size(), 3u);
    size_t last = observer.printed.size() - 1;
    // Once a number has six digits it is printed without padding, and the empty time and module
    // cells leave three tabs.
    EXPECT_EQ(observer.printed[last - 2], "99999\t\t\tx\n");
    EXPECT_EQ(observer.printed[last - 1], "100000\t\t\tx\n");
    EXPECT_EQ(observer.printed[last], "100001\t\t\tx\n");
}

// SetMaxLines(3) trims the report to its last three rows. An own line may go one row over the cap.
// A driver line first trims back to 3, adds its row, and trims again, so [y,z,A,own] becomes
// [A,own,B].
TEST_F(TraceViewTest, CapOfThreeTreatsOwnAndDriverRowsApart) {
    View().SetMaxLines(3);
    ASSERT_EQ(View().RowCount(), 3u);
    Feed("A\0\0"s);
    EXPECT_EQ(View().RowCount(), 3u);
    EXPECT_EQ(TextsOf(View()).back(), "A");
    View().AppendOwnLine("own");
    EXPECT_EQ(View().RowCount(), 4u);
    // A driver line first trims back to the cap, then its own row goes over and is trimmed.
    Feed("B\0\0"s);
    EXPECT_EQ(TextsOf(View()), (std::vector<std::string>{"A", "own", "B"}));
    View().AppendOwnLine("own2");
    // Even a line without text takes the extra row away.
    Feed("DRV 1 \0\0"s);
    EXPECT_EQ(TextsOf(View()), (std::vector<std::string>{"own", "B", "own2"}));
}

// With a cap of 0, every driver row is removed as soon as it is added. Own lines still keep
// exactly one row, the newest.
TEST_F(TraceViewTest, CapOfZeroKeepsNoDriverRowAndOneOwnRow) {
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    View().SetMaxLines(0);
    EXPECT_EQ(View().RowCount(), 0u);
    observer.printed.clear();
    Feed("A\0B\0\0"s);
    EXPECT_EQ(View().RowCount(), 0u);
    // Rows the cap takes away at once were still shown to the observer.
    EXPECT_EQ(observer.printed, (std::vector<std::string>{"   12\t\t\tA\n", "   13\t\t\tB\n"}));
    View().AppendOwnLine("x");
    View().AppendOwnLine("y");
    ASSERT_EQ(View().RowCount(), 1u);
    EXPECT_EQ(RowAt(View(), 0).text, "y");
}

// One block gives one Added notice for all its rows (first 3, count 5), then one Removed notice
// (0, 5), then Scroll. An empty block still sends Scroll. While scrolling is off, no Scroll is
// sent, and turning it back on sends one at once.
TEST_F(TraceViewTest, ObserversHearOncePerBlock) {
    View().SetMaxLines(3);
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    Feed("A\0B\0C\0D\0E\0\0"s);
    EXPECT_EQ(
        observer.notices,
        (std::vector<Notice>{{Notice::Added, 3, 5}, {Notice::Removed, 0, 5}, {Notice::Scroll}}));
    EXPECT_EQ(TextsOf(View()), (std::vector<std::string>{"C", "D", "E"}));

    observer.notices.clear();
    Feed("\0"s);
    EXPECT_EQ(observer.notices, (std::vector<Notice>{{Notice::Scroll}}));

    observer.notices.clear();
    View().ToggleScrolling();
    Feed("F\0\0"s);
    EXPECT_EQ(observer.notices,
              (std::vector<Notice>{{Notice::Added, 3, 1}, {Notice::Removed, 0, 1}}));
    observer.notices.clear();
    View().ToggleScrolling();
    EXPECT_EQ(observer.notices, (std::vector<Notice>{{Notice::Scroll}}));
    EXPECT_TRUE(View().AutoScroll());

    View().RemoveObserver(&observer);
    observer.notices.clear();
    Feed("G\0\0"s);
    EXPECT_TRUE(observer.notices.empty());
}

// Lowering the cap from 8 to 5 removes the three oldest rows in a single notice, so the row
// numbered 7 comes first.
TEST_F(TraceViewTest, SetMaxLinesRemovesTheOldestAtOnce) {
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    View().SetMaxLines(8);
    observer.notices.clear();
    View().SetMaxLines(5);
    EXPECT_EQ(View().RowCount(), 5u);
    EXPECT_EQ(observer.notices, (std::vector<Notice>{{Notice::Removed, 0, 3}}));
    EXPECT_EQ(RowAt(View(), 0).number, "    7");
    EXPECT_EQ(View().MaxLines(), 5);
}

// An empty text reads as 0, and leading zeros are ignored.
TEST(MaxLinesFromText, ReadsTheDialogText) {
    EXPECT_EQ(MaxLinesFromText(""), 0);
    EXPECT_EQ(MaxLinesFromText("00012"), 12);
    EXPECT_EQ(MaxLinesFromText("99999"), 99999);
}

}  // namespace
}  // namespace traceview::testing
