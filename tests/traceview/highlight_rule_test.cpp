// The highlight rule: which rows it marks, by column, pattern and letter case.
#include "traceview/highlight_rule.h"

#include <gtest/gtest.h>

#include "traceview/row_store.h"

namespace traceview {
namespace {

// A row is marked only with the rule on, a non-empty pattern, and that pattern inside the chosen
// cell, ignoring letter case with Latin-1 folding and reading non-UTF-8 cells as Windows-1252. The
// division and multiplication signs differ by the same bit as a case pair but are not letters, so
// they do not fold. An unknown column choice such as 7 is taken as Text.
TEST(HighlightRule, MarksRowsWhoseChosenCellContainsThePattern) {
    struct Case {
        bool enabled;
        int column;
        const char* pattern;
        const char* module;
        const char* text;
        bool marked;
    };
    const Case cases[] = {
        {true, kHighlightModule, "drv", "DRV", "started", true},
        {true, kHighlightModule, "RV", "drv", "", true},
        {true, kHighlightModule, "started", "DRV", "started", false},  // wrong column
        {true, kHighlightText, "started", "DRV", "module Started now", true},
        {true, kHighlightText, "DRV", "DRV", "started", false},
        {false, kHighlightText, "started", "DRV", "started", false},  // rule off
        {true, kHighlightText, "", "DRV", "started", false},          // empty pattern
        {true, kHighlightText, "xyz", "DRV", "", false},
        {true, kHighlightText, "started!", "DRV", "started", false},         // longer than cell
        {true, kHighlightText, "M\xC3\x9CLLER", "", "m\xC3\xBCller", true},  // Latin-1 fold
        {true, kHighlightText, "m\xC3\xBCller", "", "M\xDCLLER", true},      // 1252 cell
        {true, kHighlightText, "\xC3\xB7", "", "\xC3\x97", false},  // division is no letter
        {true, 7, "started", "DRV", "started", true},  // an unknown choice means "Text"
    };
    for (const Case& c : cases) {
        HighlightRule rule{c.enabled, c.column, c.pattern};
        RowStore rows;
        rows.Append({"    0", "12:00:00,000", c.module, c.text}, RowKind::Trace);
        EXPECT_EQ(rule.Matches(rows.At(0)), c.marked)
            << "pattern '" << c.pattern << "' column " << c.column << " on " << c.enabled
            << ", module '" << c.module << "' text '" << c.text << "'";
    }
}

// Each column choice has a display name and maps to the list column whose cell it tests.
TEST(HighlightRule, ColumnChoicesAndTheirNames) {
    EXPECT_EQ(HighlightColumnName(kHighlightModule), "Module");
    EXPECT_EQ(HighlightColumnName(kHighlightText), "Text");
    EXPECT_EQ((HighlightRule{true, kHighlightModule, "x"}.ListColumn()), kColumnModule);
    EXPECT_EQ((HighlightRule{true, kHighlightText, "x"}.ListColumn()), kColumnText);
}

}  // namespace
}  // namespace traceview
