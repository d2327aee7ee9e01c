#pragma once
// The find bar's bookkeeping over the rows a list shows: which rows match the query, which
// match is the current one ("n of m"), and where Next and Previous go, wrapping round at the
// ends. The list tells it of rows appended at the bottom, rows trimmed from the top and of
// every other change (a clear, a new filter), and it keeps its matches in step. Rows are
// tested only when the matches are asked for, so rows that a flood trims before anyone looks
// are never tested.
//
// Rows are counted from the first row seen since the last Reset, so a current match keeps its
// identity while rows above it are trimmed; once it is trimmed itself there is no current
// match, and Next goes to the first match left.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "traceview/row_store.h"
#include "traceview/text_matcher.h"

namespace traceview {

// The row the list shows at an index, or nothing when it has none there any more.
using ListRowLookup = std::function<std::optional<RowView>(size_t index)>;

class FindResults {
  public:
    explicit FindResults(ListRowLookup rows) : rows_(std::move(rows)) {}

    // A new query: all rows are tested again, there is no current match. Returns the query's
    // error, empty when it is usable.
    const std::string& SetQuery(const FindQuery& query);
    const FindQuery& Query() const { return query_; }

    // The list's changes.
    void RowsAppended(size_t count);
    void RowsRemovedFromTop(size_t count);
    // Anything else: the list now shows rowCount rows that may all differ from before.
    void Reset(size_t rowCount);

    // The next match after from (the list's index), else after the current match, else from
    // the top; past the last match it wraps to the first. The list's index of the match, or
    // nothing when no row matches.
    std::optional<size_t> Next(std::optional<size_t> from = std::nullopt);
    // Likewise backwards, wrapping from the first match to the last.
    std::optional<size_t> Previous(std::optional<size_t> from = std::nullopt);

    size_t MatchCount();
    // The list's index of the current match, if there is one.
    std::optional<size_t> CurrentRow() const;
    // What the bar shows: the query's error, "n of m", "m matches" while none is current,
    // "No matches", or nothing while there is no text to find.
    std::string Summary();

  private:
    // Tests the rows appended since the last look.
    void TestNewRows();
    int64_t StartFrom(std::optional<size_t> from) const;
    std::optional<size_t> MakeCurrent(int64_t match);
    int64_t EndOfRows() const { return first_ + static_cast<int64_t>(rowCount_); }

    ListRowLookup rows_;
    FindQuery query_;
    TextMatcher matcher_{FindQuery{}};
    int64_t first_ = 0;    // the number of the list's index 0
    size_t rowCount_ = 0;  // rows the list shows
    int64_t tested_ = 0;   // rows numbered below this have been tested
    std::deque<int64_t> matches_;
    std::optional<int64_t> current_;
};

}  // namespace traceview
