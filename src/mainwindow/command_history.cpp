/*
 * Keeps the command history newest first: Add removes an entry equal but for letter case, inserts
 * the line at the top and trims the bottom, reporting each step.
 */
#include "mainwindow/command_history.h"

#include "text/ascii_case.h"

namespace mainwindow {

CommandHistory::Change CommandHistory::Add(std::string_view line) {
    Change change;
    change.removed = Find(line);
    if (change.removed) entries_.erase(entries_.begin() + std::ptrdiff_t(*change.removed));
    entries_.insert(entries_.begin(), std::string(line));
    ++insertions_;
    // With 50 entries a new line makes 51, so index 50 is erased; a moved line leaves 50, so
    // nothing drops.
    if (insertions_ > int64_t(kLimit) && entries_.size() > kLimit) {
        entries_.erase(entries_.begin() + std::ptrdiff_t(kLimit));
        change.droppedOldest = true;
    }
    return change;
}

std::optional<size_t> CommandHistory::Find(std::string_view line) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (text::EqualsIgnoringCase(entries_[i], line)) return i;
    }
    return std::nullopt;
}

}  // namespace mainwindow
