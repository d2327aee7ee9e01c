#pragma once
// Up and Down in the command edit box, as in a shell: Up shows the next older line of the
// history, Down the next newer one, and Down past the newest brings back what was typed before
// the walk began. Entering a line ends the walk. The history itself does not change.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mainwindow {

class HistoryWalk {
  public:
    // What the edit box shows after Up; none when there is no older line (the box stays).
    // typed is what the box holds now, kept when the walk starts from it.
    std::optional<std::string> Older(const std::vector<std::string>& entries,
                                     std::string_view typed);
    // What the edit box shows after Down; none when the walk is not under way.
    std::optional<std::string> Newer(const std::vector<std::string>& entries);
    // The walk starts again from the line being typed.
    void End() { position_.reset(); }

  private:
    std::optional<size_t> position_;  // index into the entries, newest first; none: typing
    std::string typed_;
};

}  // namespace mainwindow
