// Own rows, output codes, the initial update, Clear Debug and the column widths.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/local_time.h"
#include "traceview/product_version.h"
#include "traceview/row_format.h"
#include "view_fixture.h"

namespace traceview::testing {
namespace {

// Own lines take the next row number after the report, the fixture's fixed time, the module
// "Korvix" and the kind Other. An empty line still becomes a row.
TEST_F(TraceViewTest, OwnLineCarriesTimeAndModule) {
    View().AppendOwnLine("hello");
    View().AppendOwnLine("");
    std::vector<Row> rows = RowsAfterReport();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{"   12", kFixedTime, "Korvix", "hello", RowKind::Other}));
    EXPECT_EQ(rows[1], (Row{"   13", kFixedTime, "Korvix", "", RowKind::Other}));
}

// Hours, minutes and seconds are padded to two digits and milliseconds to three, with a comma
// before the milliseconds.
TEST(TimeOfDayText, PadsEachField) {
    EXPECT_EQ(FormatTimeOfDay({9, 5, 3, 7}), "09:05:03,007");
    EXPECT_EQ(FormatTimeOfDay({23, 59, 59, 999}), "23:59:59,999");
}

// Numbers are right-aligned in five places, and a minus sign sits inside the padding. Longer
// numbers such as 100000 or INT64_MIN are written in full, never cut.
TEST(RowNumberText, RightAlignsInFivePlaces) {
    EXPECT_EQ(RowNumberText(0).View(), "    0");
    EXPECT_EQ(RowNumberText(42).View(), "   42");
    EXPECT_EQ(RowNumberText(99999).View(), "99999");
    EXPECT_EQ(RowNumberText(100000).View(), "100000");
    EXPECT_EQ(RowNumberText(-7).View(), "   -7");
    EXPECT_EQ(RowNumberText(INT64_MIN).View(), "-9223372036854775808");
}

// Increment must give the same text as formatting the next number afresh. The starts are chosen so
// the count crosses digit boundaries, such as 9 to 10 or 99999 to 100000, where the padding
// shrinks or the text grows.
TEST(RowNumberText, CountsOnInItsText) {
    for (int64_t start : {0, 8, 9, 99, 998, 9999, 99998, 99999, 999999, 1234567}) {
        RowNumberText counted(start);
        for (int64_t number = start + 1; number <= start + 3; ++number) {
            counted.Increment();
            EXPECT_EQ(counted.View(), RowNumberText(number).View()) << number;
        }
    }
}

// The real clock's value is unknown, so only the ranges of the fields are checked.
TEST(SystemClock, GivesAPlausibleTimeOfDay) {
    platform::LocalTimeOfDay now = platform::CurrentLocalTime();
    EXPECT_GE(now.hour, 0);
    EXPECT_LE(now.hour, 23);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

// Own lines are never parsed as trace lines, even when they begin with a module and a time.
TEST_F(TraceViewTest, OwnRowStartingWithAModuleNameStaysOwn) {
    View().AppendOwnLine("DRV 12:00:00,000 looks like a trace line");
    Row row = RowsAfterReport().at(0);
    EXPECT_EQ(row.module, "Korvix");
    EXPECT_EQ(row.text, "DRV 12:00:00,000 looks like a trace line");
}

// The report the view should write, built from the same fake machine and the product version text.
std::vector<std::string> ExpectedReport(const FakeMachine& machine) {
    return SystemReportLines(SystemInfo(machine), ProductVersionText());
}

// Construction has already run the initial update. The view is ready and holds exactly the report,
// numbered from 0, and the counter stands just past it. The cap is 10000 rows, auto-scroll is on
// and logging is off.
TEST_F(TraceViewTest, InitialUpdateWritesTheReportThenSetsViewReady) {
    EXPECT_EQ(viewReady_.load(), 1);
    EXPECT_EQ(TextsOf(View()), ExpectedReport(machine_));
    EXPECT_EQ(RowAt(View(), 0).number, "    0");
    EXPECT_EQ(View().LineCounter(), static_cast<int64_t>(reportRows_));
    EXPECT_EQ(View().MaxLines(), 10000);
    EXPECT_TRUE(View().AutoScroll());
    EXPECT_FALSE(View().Logging());
}

// A second initial update appends another report, numbered on from reportRows_, and sets ready
// again. It keeps the widths in memory rather than reading "Column3" back from the settings.
TEST_F(TraceViewTest, RepeatedInitialUpdateAppendsTheReportAndKeepsColumns) {
    View().SetColumnWidth(kColumnText, 700);
    settings_.WriteProfileInt(platform::kSettingsSection, "Column3", 10);
    viewReady_ = 0;
    View().OnInitialUpdate();
    EXPECT_EQ(View().RowCount(), 2 * reportRows_);
    EXPECT_EQ(RowAt(View(), reportRows_).number, "   " + std::to_string(reportRows_));
    EXPECT_EQ(View().Columns().Width(kColumnText), 700);
    EXPECT_EQ(viewReady_.load(), 1);
}

TEST_F(TraceViewTest, DestructionClearsViewReady) {
    view_.reset();
    EXPECT_EQ(viewReady_.load(), 0);
}

// Clear Debug drops all rows, reads memory again for a fresh report and restarts numbering at 0.
TEST_F(TraceViewTest, ClearDebugRenumbersAndReadsMemoryAfresh) {
    Feed("A\0B\0\0");
    int readsBefore = machine_.memoryReads;
    machine_.memory.availablePhysicalBytes = 1024 * 5;
    View().ClearDebug();
    EXPECT_EQ(TextsOf(View()), ExpectedReport(machine_));
    EXPECT_EQ(RowAt(View(), 0).number, "    0");
    EXPECT_EQ(View().LineCounter(), static_cast<int64_t>(reportRows_));
    EXPECT_GT(machine_.memoryReads, readsBefore);
    EXPECT_EQ(TextsOf(View())[8], "Free Physical Memory: 5 KB");
}

// Observers first get one removal notice covering all the old rows from index 0. They are then
// told of the new report, whose printed rows number reportRows_.
TEST_F(TraceViewTest, ClearDebugTellsObserversOfTheRemoval) {
    RecordingObserver observer(View());
    View().AddObserver(&observer);
    View().ClearDebug();
    ASSERT_FALSE(observer.notices.empty());
    EXPECT_EQ(observer.notices[0], (Notice{Notice::Removed, 0, reportRows_}));
    EXPECT_EQ(observer.printed.size(), reportRows_);
}

// The defaults are 45, 100, 60 and 450 for the number, time, module and text columns. A stored
// width replaces its default, but a non-numeric text such as "wide" is ignored and 60 is kept.
TEST_F(TraceViewTest, ColumnWidthsComeFromTheSettingsWithDefaults) {
    const ColumnLayout& columns = View().Columns();
    EXPECT_EQ(columns.Width(0), 45);
    EXPECT_EQ(columns.Width(1), 100);
    EXPECT_EQ(columns.Width(2), 60);
    EXPECT_EQ(columns.Width(3), 450);
    EXPECT_EQ(ColumnLayout::Title(0), "#");
    EXPECT_EQ(ColumnLayout::Title(1), "Time");
    EXPECT_EQ(ColumnLayout::Title(2), "Module");
    EXPECT_EQ(ColumnLayout::Title(3), "Text");

    platform::MemorySettingsStore stored;
    stored.WriteProfileInt(platform::kSettingsSection, "Column1", 130);
    stored.WriteProfileString(platform::kSettingsSection, "Column2", "wide");
    std::atomic<int> ready{0};
    CKorvixView other([](std::string_view) { return false; }, ready, stored, dialog_, machine_);
    other.OnInitialUpdate();
    EXPECT_EQ(other.Columns().Width(1), 130);
    EXPECT_EQ(other.Columns().Width(2), 60);
}

// Only stored widths from 0 to 32767 are kept, 0 included. Negatives and anything above 32767 fall
// back to column 0's default of 45.
TEST_F(TraceViewTest, ColumnWidthsNoListCouldHaveAreReplacedByTheDefaults) {
    struct Case {
        int stored;
        int loaded;
    } cases[] = {
        {INT32_MIN, 45}, {-1, 45}, {0, 0}, {32767, 32767}, {32768, 45}, {INT32_MAX, 45},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.stored);
        platform::MemorySettingsStore stored;
        stored.WriteProfileInt(platform::kSettingsSection, "Column0", each.stored);
        ColumnLayout columns;
        columns.Load(stored);
        EXPECT_EQ(columns.Width(0), each.loaded);
    }
}

// Each of the four columns is written under "Column<n>". Setting column 7, which lies outside
// kColumnCount, changes none of the four stored widths.
TEST_F(TraceViewTest, SaveColumnsStoresEachWidthUnderItsColumn) {
    View().SetColumnWidth(0, 50);
    View().SetColumnWidth(3, 800);
    View().SetColumnWidth(7, 1);
    View().SaveColumnWidths();
    const char* names[] = {"Column0", "Column1", "Column2", "Column3"};
    const int widths[] = {50, 100, 60, 800};
    for (int column = 0; column < kColumnCount; ++column) {
        EXPECT_EQ(settings_.GetProfileInt(platform::kSettingsSection, names[column], -1),
                  widths[column]);
    }
}

// GetProfileInt returns the default for a missing key, a missing section or a text that is not
// wholly a number, such as "12x". An integer that was written reads back as its decimal text.
TEST(MemorySettingsStore, KeepsIntegersAndTexts) {
    platform::MemorySettingsStore store;
    EXPECT_EQ(store.GetProfileInt("Terv", "Missing", 17), 17);
    EXPECT_EQ(store.GetProfileString("Terv", "Missing", "none"), "none");
    store.WriteProfileInt("Terv", "Number", -42);
    store.WriteProfileString("Terv", "Name", "Courier");
    store.WriteProfileString("Terv", "Mixed", "12x");
    EXPECT_EQ(store.GetProfileInt("Terv", "Number", 0), -42);
    EXPECT_EQ(store.GetProfileString("Terv", "Number", ""), "-42");
    EXPECT_EQ(store.GetProfileString("Terv", "Name", ""), "Courier");
    EXPECT_EQ(store.GetProfileInt("Terv", "Mixed", 3), 3);
    EXPECT_EQ(store.GetProfileInt("Other", "Number", 5), 5);
}

}  // namespace
}  // namespace traceview::testing
