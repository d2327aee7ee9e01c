/*
 * Keeps the find matches as row numbers counted from the first row since the last Reset, so that a
 * trim from the top only moves first_ and drops the matches that fall below it. RowsAppended,
 * RowsRemovedFromTop and Reset only adjust the counts; TestNewRows tests the untested rows when
 * Next, Previous, MatchCount or Summary asks. matches_ stays in ascending order because rows are
 * tested in increasing order and trims pop from the front, and the binary searches rely on that.
 * CurrentRow turns the current match's number back into the list's index by subtracting first_.
 */
#include "traceview/find_results.h"

#include <algorithm>

namespace traceview {

const std::string& FindResults::SetQuery(const FindQuery& query) {
    query_ = query;
    matcher_ = TextMatcher(query);
    matches_.clear();
    current_.reset();
    // Testing restarts at the list's index 0, so every row still shown is tested against the new
    // matcher.
    tested_ = first_;
    return matcher_.Error();
}

void FindResults::RowsAppended(size_t count) {
    rowCount_ += count;
}

void FindResults::RowsRemovedFromTop(size_t count) {
    count = std::min(count, rowCount_);
    first_ += static_cast<int64_t>(count);
    rowCount_ -= count;
    // Trimmed rows that were never tested are skipped: with tested_ 5 and first_ moving from 0 to
    // 8, tested_ becomes 8.
    tested_ = std::max(tested_, first_);
    while (!matches_.empty() && matches_.front() < first_) matches_.pop_front();
    if (current_ && *current_ < first_) current_.reset();
}

void FindResults::Reset(size_t rowCount) {
    first_ = 0;
    rowCount_ = rowCount;
    tested_ = 0;
    matches_.clear();
    current_.reset();
}

void FindResults::TestNewRows() {
    for (; tested_ < EndOfRows(); ++tested_) {
        // A row the lookup no longer has is counted as tested and gives no match.
        std::optional<RowView> row = rows_(static_cast<size_t>(tested_ - first_));
        if (row && matcher_.MatchesRow(*row)) matches_.push_back(tested_);
    }
}

// The row number a search starts beside: the list's index when one is given, else the
// current match, else just above the first row.
int64_t FindResults::StartFrom(std::optional<size_t> from) const {
    if (from && *from < rowCount_) return first_ + static_cast<int64_t>(*from);
    if (current_) return *current_;
    return first_ - 1;
}

std::optional<size_t> FindResults::Next(std::optional<size_t> from) {
    TestNewRows();
    if (matches_.empty()) return std::nullopt;
    // upper_bound gives the first match strictly after the start: with matches {3, 7, 12}, start 7
    // gives 12, and start 12 gives the end, which wraps to 3.
    auto after = std::upper_bound(matches_.begin(), matches_.end(), StartFrom(from));
    return MakeCurrent(after != matches_.end() ? *after : matches_.front());
}

std::optional<size_t> FindResults::Previous(std::optional<size_t> from) {
    TestNewRows();
    if (matches_.empty()) return std::nullopt;
    // Without a start, Previous begins below the last row and finds the last match.
    int64_t start = from || current_ ? StartFrom(from) : EndOfRows();
    // lower_bound gives the first match not below start, so the one before it is the last match
    // strictly above: with {3, 7, 12}, start 7 gives 3, and start 3 wraps to 12.
    auto before = std::lower_bound(matches_.begin(), matches_.end(), start);
    return MakeCurrent(before != matches_.begin() ? *std::prev(before) : matches_.back());
}

std::optional<size_t> FindResults::MakeCurrent(int64_t match) {
    current_ = match;
    return CurrentRow();
}

size_t FindResults::MatchCount() {
    TestNewRows();
    return matches_.size();
}

std::optional<size_t> FindResults::CurrentRow() const {
    if (!current_) return std::nullopt;
    // current_ is never below first_, because a trim that passes it clears it.
    return static_cast<size_t>(*current_ - first_);
}

std::string FindResults::Summary() {
    if (!matcher_.Error().empty()) return matcher_.Error();
    if (query_.text.empty()) return {};
    size_t count = MatchCount();
    if (count == 0) return "No matches";
    if (!current_) return std::to_string(count) + (count == 1 ? " match" : " matches");
    // The current match's position among the sorted matches gives its number: with {3, 7, 12} and
    // current 7, the bar reads "2 of 3".
    auto position = std::lower_bound(matches_.begin(), matches_.end(), *current_);
    size_t number = static_cast<size_t>(position - matches_.begin()) + 1;
    return std::to_string(number) + " of " + std::to_string(count);
}

}  // namespace traceview
