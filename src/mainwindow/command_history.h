#pragma once
// The Input panel's history of command lines: newest first, a line entered again moves to the
// top in its new spelling (lines equal but for letter case count as one), at most 50 entries,
// the oldest dropping off the bottom. An empty line is an entry like any other. The history
// lives only while the program runs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mainwindow {

class CommandHistory {
  public:
    static constexpr size_t kLimit = 50;

    // What one Add changed, in the order it happened, so that a list showing the entries can
    // make the same steps and keep its selection on the entries that stay.
    struct Change {
        std::optional<size_t> removed;  // index of the earlier entry equal to the line
        bool droppedOldest = false;     // the entry at index kLimit went after the insertion
    };

    // Puts line at index 0 after removing an earlier entry equal to it but for letter case.
    Change Add(std::string_view line);

    const std::vector<std::string>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

  private:
    std::optional<size_t> Find(std::string_view line) const;

    std::vector<std::string> entries_;
    // Counts insertions, not entries: a line moved to the top counts again, so the bottom
    // entry is dropped only once more than kLimit lines have gone in. 64 bits never wrap.
    int64_t insertions_ = 0;
};

}  // namespace mainwindow
