// The command history: a line again in other letter case, the limit of 50, the empty line,
// an older entry moving to the top, and what each addition reports as changed.
#include "mainwindow/command_history.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mainwindow {
namespace {

using Lines = std::vector<std::string>;

// "line <first>" .. "line <last>", counting up or down.
Lines Numbered(int first, int last) {
    Lines lines;
    const int step = first <= last ? 1 : -1;
    for (int n = first; n != last + step; n += step) lines.push_back("line " + std::to_string(n));
    return lines;
}

// Takes a by value, so the caller's list stays as it was, and adds b after it.
Lines Joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds the lines in the given order, so the first line entered ends up oldest. The Change each Add
// returns is dropped here; HistoryChangeTest checks it.
CommandHistory HistoryOf(const Lines& entered) {
    CommandHistory history;
    for (const std::string& line : entered) history.Add(line);
    return history;
}

// The lambda at the instantiation turns name into the test's name, so it may hold only letters,
// digits and underscores.
struct EntriesCase {
    const char* name;
    Lines entered;
    Lines expected;  // newest first
};

class HistoryEntriesTest : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(HistoryEntriesTest, HoldsTheLinesNewestFirst) {
    EXPECT_EQ(HistoryOf(GetParam().entered).Entries(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryEntriesTest,
    ::testing::Values(
        EntriesCase{"Nothing", {}, {}},
        EntriesCase{
            "NewestOnTop", {"emit", ".level 3", "emit c1"}, {"emit c1", ".level 3", "emit"}},
        EntriesCase{"OtherCaseIsOneEntryInTheNewSpelling",
                    {"emit C1 4", ".h", "EMIT c1 4"},
                    {"EMIT c1 4", ".h"}},
        EntriesCase{"RepeatMovesTheOlderEntryToTheTop", {"a", "b", "c", "a"}, {"a", "c", "b"}},
        EntriesCase{"RepeatOfTheNewestLeavesOneEntry", {"a", "b", "b"}, {"b", "a"}},
        EntriesCase{"BlanksAreNotIgnored", {"a b", "a  b", " a b"}, {" a b", "a  b", "a b"}},
        EntriesCase{"EmptyLineIsAnEntry", {""}, {""}},
        EntriesCase{"EmptyLineAgainMovesToTheTop", {"", "x", ""}, {"", "x"}},
        EntriesCase{"FiftyLinesAllKept", Numbered(1, 50), Numbered(50, 1)},
        EntriesCase{"FiftyOneLinesKeepTheLastFifty", Numbered(1, 51), Numbered(51, 2)},
        EntriesCase{"SixtyLinesKeepTheLastFifty", Numbered(1, 60), Numbered(60, 11)},
        EntriesCase{"RepeatWhenFullDropsNothing", Joined(Numbered(1, 50), {"LINE 1"}),
                    Joined({"LINE 1"}, Numbered(50, 2))},
        EntriesCase{"RepeatsBeforeTheLimitThenNewLines", Joined({"a", "a", "a"}, Numbered(1, 50)),
                    Numbered(50, 1)},
        EntriesCase{"OnlyAsciiLettersFold", {"\xC3\xA4", "\xC3\x84"}, {"\xC3\x84", "\xC3\xA4"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// removed is the index, newest first, of the entry a repeat replaced, or nullopt for a new line.
// droppedOldest is set when the addition pushed the oldest entry out.
struct ChangeCase {
    const char* name;
    Lines before;
    std::string line;
    std::optional<size_t> removed;
    bool droppedOldest;
};

class HistoryChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HistoryChangeTest, ReportsWhatTheAdditionChanged) {
    CommandHistory history = HistoryOf(GetParam().before);
    CommandHistory::Change change = history.Add(GetParam().line);
    EXPECT_EQ(change.removed, GetParam().removed);
    EXPECT_EQ(change.droppedOldest, GetParam().droppedOldest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryChangeTest,
    ::testing::Values(ChangeCase{"NewLine", {"a", "b"}, "c", std::nullopt, false},
                      ChangeCase{"RepeatOfTheOldest", {"a", "b", "c"}, "A", 2, false},
                      ChangeCase{"RepeatOfTheNewest", {"a", "b", "c"}, "c", 0, false},
                      ChangeCase{"FiftyFirstLine", Numbered(1, 50), "new", std::nullopt, true},
                      ChangeCase{"RepeatWhenFull", Numbered(1, 50), "line 10", 40, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace mainwindow
