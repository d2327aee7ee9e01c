// Finding in the trace list: which cells a query matches (plain, letter case, regular
// expressions, encodings), what a bad expression answers, and how Next, Previous and "n of m"
// follow the rows while they stream in and are trimmed from the top.
#include "traceview/find_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "traceview/row_store.h"
#include "traceview/text_matcher.h"

namespace traceview {
namespace {

// Plain finds ignore letter case unless asked, folding Latin-1 letters as well as ASCII, and an
// empty query marks nothing. Cells that are not valid UTF-8 are read as Windows-1252 before
// matching, for plain text and expressions alike. Plain text is matched literally, so a dot
// matches only a dot.
TEST(TextMatcher, MatchesCellsAsTheListShowsThem) {
    struct Case {
        const char* text;
        bool matchCase;
        bool regularExpression;
        const char* cell;
        bool matches;
    };
    const Case cases[] = {
        {"error", false, false, "An ERROR occurred", true},
        {"error", true, false, "An ERROR occurred", false},
        {"ERROR", true, false, "An ERROR occurred", true},
        {"", false, false, "anything", false},  // an empty find marks nothing
        {"occurred!", false, false, "occurred", false},
        {"m\xC3\xBCller", false, false, "M\xC3\x9CLLER", true},  // Latin-1 letters fold
        {"m\xC3\xBCller", true, false, "M\xC3\x9CLLER", false},
        {"\xC3\xBC", true, false, "gr\xFC\xDF", true},  // a Windows-1252 cell
        {"gr", false, false, "GR\xFC\xDF", true},       // ASCII text, 1252 cell
        {"^DRV$", false, true, "drv", true},
        {"^DRV$", true, true, "drv", false},
        {"^DRV$", false, true, "DRV2", false},
        {"err(or)?\\b", false, true, "an err here", true},
        {"[0-9]{3}", false, true, "code 42", false},
        {"[0-9]{3}", false, true, "code 420", true},
        {"\xC3\xBC$", true, true, "gr\xFC", true},  // expressions see 1252 cells decoded
        {"a.b", false, false, "axb", false},        // plain text is taken literally
        {"a.b", false, false, "xa.by", true},
        {"", false, true, "anything", false},
    };
    for (const Case& c : cases) {
        TextMatcher matcher(FindQuery{c.text, c.matchCase, c.regularExpression});
        // Every query here, the empty expression included, builds without an error.
        EXPECT_TRUE(matcher.Error().empty()) << c.text;
        EXPECT_EQ(matcher.Matches(c.cell), c.matches)
            << "'" << c.text << "' case " << c.matchCase << " regex " << c.regularExpression
            << " in '" << c.cell << "'";
    }
}

// The error starts with a 32-character prefix, so a size over 33 means at least two characters of
// reason follow it.
TEST(TextMatcher, BadExpressionSaysWhyAndMatchesNothing) {
    for (const char* bad : {"([", "a{2,1}", "*x(", "[[:nope:]]"}) {
        TextMatcher matcher(FindQuery{bad, false, true});
        EXPECT_EQ(matcher.Error().rfind("Not a valid regular expression: ", 0), 0u) << bad;
        EXPECT_GT(matcher.Error().size(), 33u) << bad;  // the reason follows
        EXPECT_FALSE(matcher.Matches(bad));
        // The same text, taken literally, is no expression and finds itself.
        EXPECT_TRUE(TextMatcher(FindQuery{bad, false, false}).Matches(bad)) << bad;
    }
}

// A row matches when any of its four cells does. A query built from text alone ignores case and is
// not an expression, so "drv" finds "DRV".
TEST(TextMatcher, ARowMatchesWhenAnyColumnDoes) {
    RowStore rows;
    rows.Append({"   42", "12:34:56,789", "DRV", "started"}, RowKind::Trace);
    for (const char* text : {"42", "34:56", "drv", "START"}) {
        EXPECT_TRUE(TextMatcher(FindQuery{text}).MatchesRow(rows.At(0))) << text;
    }
    EXPECT_FALSE(TextMatcher(FindQuery{"stopped"}).MatchesRow(rows.At(0)));
}

// A list that appends at the bottom and trims at the top, as the trace list's model does,
// telling the results of each change.
class StreamingList {
  public:
    // The results read rows through this lookup by list index. Trimming only moves trimmed_, so
    // list index i is store index trimmed_ + i, and indices past the end give nothing.
    StreamingList() : results([this](size_t index) { return Lookup(index); }) {}

    void Append(std::initializer_list<const char*> texts) {
        for (const char* text : texts)
            rows_.Append({"0", "12:00:00,000", "DRV", text}, RowKind::Trace);
        // The rows are in the store before the results hear of them, so lookups made during
        // RowsAppended find them.
        results.RowsAppended(texts.size());
    }
    void Trim(size_t count) {
        // The offset moves before the results are told, so rows looked up during
        // RowsRemovedFromTop are already the shifted ones.
        trimmed_ += count;
        results.RowsRemovedFromTop(count);
    }
    std::string TextAt(std::optional<size_t> index) const {
        return index ? std::string(rows_.At(trimmed_ + *index).Text(kColumnText)) : "none";
    }

    FindResults results;

  private:
    std::optional<RowView> Lookup(size_t index) const {
        if (trimmed_ + index >= rows_.Count()) return std::nullopt;
        return rows_.At(trimmed_ + index);
    }

    RowStore rows_;
    size_t trimmed_ = 0;
};

// Before any step the summary counts the matches; once a match is current it reads "k of n". Next
// after the last match wraps to the first, and Previous before the first wraps to the last.
TEST(FindResults, NextAndPreviousWrapRoundAndCount) {
    StreamingList list;
    list.Append({"one x", "two", "three x", "four x"});
    list.results.SetQuery({"x"});
    EXPECT_EQ(list.results.Summary(), "3 matches");
    struct Step {
        bool next;
        const char* found;
        const char* summary;
    };
    const Step steps[] = {
        {true, "one x", "1 of 3"},    {true, "three x", "2 of 3"},
        {true, "four x", "3 of 3"},   {true, "one x", "1 of 3"},  // wrapped to the top
        {false, "four x", "3 of 3"},  // and back round the top to the bottom
        {false, "three x", "2 of 3"},
    };
    for (const Step& step : steps) {
        std::optional<size_t> found = step.next ? list.results.Next() : list.results.Previous();
        EXPECT_EQ(list.TextAt(found), step.found);
        EXPECT_EQ(list.TextAt(list.results.CurrentRow()), step.found);
        EXPECT_EQ(list.results.Summary(), step.summary);
    }
}

// Next(i) finds the first match after list row i, and Previous(i) the last one before it, wrapping
// round: Previous(0) gives row 4 and Next(4) gives row 0. A new query drops the current match.
TEST(FindResults, SearchesStartBesideAGivenRow) {
    StreamingList list;
    list.Append({"a x", "b", "c x", "d", "e x"});
    list.results.SetQuery({"x"});
    EXPECT_EQ(list.TextAt(list.results.Next(1)), "c x");
    EXPECT_EQ(list.TextAt(list.results.Next(2)), "e x");
    EXPECT_EQ(list.TextAt(list.results.Previous(3)), "c x");
    EXPECT_EQ(list.TextAt(list.results.Previous(0)), "e x");
    EXPECT_EQ(list.TextAt(list.results.Next(4)), "a x");
    // Without any start or current match, Previous finds the last match.
    list.results.SetQuery({"X"});
    EXPECT_EQ(list.TextAt(list.results.Previous()), "e x");
}

// Without a query the summary is empty. A bad expression's error is returned by SetQuery, finds
// nothing, and becomes the summary.
TEST(FindResults, NothingToFind) {
    StreamingList list;
    list.Append({"a", "b"});
    EXPECT_EQ(list.results.Summary(), "");
    list.results.SetQuery({"zzz"});
    EXPECT_EQ(list.results.Next(), std::nullopt);
    EXPECT_EQ(list.results.Previous(), std::nullopt);
    EXPECT_EQ(list.results.Summary(), "No matches");
    EXPECT_EQ(list.results.SetQuery({"(", false, true}).substr(0, 5), "Not a");
    EXPECT_EQ(list.results.Next(), std::nullopt);
    EXPECT_EQ(list.results.Summary().substr(0, 5), "Not a");
}

// Rows appended after the query are searched too: two of the three new rows match, making 3 in all
// with the earlier match still first.
TEST(FindResults, RowsStreamingInAreCounted) {
    StreamingList list;
    list.results.SetQuery({"x"});
    list.Append({"a x"});
    EXPECT_EQ(list.TextAt(list.results.Next()), "a x");
    list.Append({"b", "c x", "d x"});
    EXPECT_EQ(list.results.Summary(), "1 of 3");
    EXPECT_EQ(list.TextAt(list.results.Next()), "c x");
}

// Trimming one row moves the current match from index 2 to 1 and drops the trimmed match from the
// count, leaving "1 of 2".
TEST(FindResults, TrimmedRowsLeaveTheCountAndTheCurrentMatchFollows) {
    StreamingList list;
    list.Append({"a x", "b", "c x", "d x"});
    list.results.SetQuery({"x"});
    list.results.Next();
    list.results.Next();  // "c x", index 2
    list.Trim(1);
    EXPECT_EQ(list.results.CurrentRow(), 1u);
    EXPECT_EQ(list.TextAt(list.results.CurrentRow()), "c x");
    EXPECT_EQ(list.results.Summary(), "1 of 2");
    EXPECT_EQ(list.TextAt(list.results.Next()), "d x");
}

TEST(FindResults, ACurrentMatchTrimmedAwayIsNoLongerCurrent) {
    StreamingList list;
    list.Append({"a x", "b", "c x"});
    list.results.SetQuery({"x"});
    list.results.Next();
    list.results.Next();  // "c x"
    list.Append({"d", "e x"});
    // Trimming 3 takes "a x", "b" and "c x", so the current match is gone and only "e x" is left
    // to count.
    list.Trim(3);  // "c x" goes
    EXPECT_EQ(list.results.CurrentRow(), std::nullopt);
    EXPECT_EQ(list.results.Summary(), "1 match");
    EXPECT_EQ(list.TextAt(list.results.Next()), "e x");
    EXPECT_EQ(list.results.Summary(), "1 of 1");
    // Everything trimmed, including rows never tested.
    list.Append({"f x", "g x"});
    // The list now shows d, "e x", "f x" and "g x"; trimming all four leaves nothing to find, not
    // even the two rows Next never reached.
    list.Trim(4);
    EXPECT_EQ(list.results.CurrentRow(), std::nullopt);
    EXPECT_EQ(list.results.Next(), std::nullopt);
    EXPECT_EQ(list.results.Summary(), "No matches");
    list.Append({"h x"});
    EXPECT_EQ(list.TextAt(list.results.Next()), "h x");
}

// Reset clears the current match while keeping the count, so the next call to Next starts again
// from the top.
TEST(FindResults, ResetFindsAgainWithoutACurrentMatch) {
    StreamingList list;
    list.Append({"a x", "b x"});
    list.results.SetQuery({"x"});
    list.results.Next();
    list.results.Reset(2);
    EXPECT_EQ(list.results.CurrentRow(), std::nullopt);
    EXPECT_EQ(list.results.Summary(), "2 matches");
    EXPECT_EQ(list.TextAt(list.results.Next()), "a x");
}

}  // namespace
}  // namespace traceview
