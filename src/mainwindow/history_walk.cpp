/*
 * Keeps only a position in the caller's entries and the text typed before the walk. The entries
 * are passed in on every call, newest at index 0.
 */
#include "mainwindow/history_walk.h"

namespace mainwindow {

std::optional<std::string> HistoryWalk::Older(const std::vector<std::string>& entries,
                                              std::string_view typed) {
    // Past the oldest entry, nothing is shown and the position stays.
    const size_t next = position_ ? *position_ + 1 : 0;
    if (next >= entries.size()) return std::nullopt;
    if (!position_) typed_ = typed;
    position_ = next;
    return entries[next];
}

std::optional<std::string> HistoryWalk::Newer(const std::vector<std::string>& entries) {
    if (!position_) return std::nullopt;
    // A position beyond the entries (the list has shrunk) ends the walk just like Down past the
    // newest.
    if (*position_ == 0 || *position_ > entries.size()) {
        position_.reset();
        return typed_;
    }
    --*position_;
    return entries[*position_];
}

}  // namespace mainwindow
