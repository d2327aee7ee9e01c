#pragma once
// Reads command lines for the console monitor: from a descriptor (standard input), ending at
// end of input, at SIGINT or SIGTERM (through a signalfd of the caller's blocked signals),
// or when stopped from another thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/event.h"

namespace app {

// The Input panel's edit box holds no more characters than this.
inline constexpr size_t kInputLineLimit = 50;

class ConsoleInput {
  public:
    // signalFd may be -1 when no signal should end the input.
    ConsoleInput(int fd, int signalFd) : fd_(fd), signalFd_(signalFd) {}

    // The next line without its line end, cut to kInputLineLimit characters; nothing at the
    // end of input (after a last line without line end), on a signal or after Stop. A line
    // of any length costs time in proportion to its length and no more memory than the
    // characters kept.
    std::optional<std::string> Next();
    void Stop() { stop_.Set(); }

  private:
    // Takes the unread bytes up to the next line feed into the line being read; true when
    // that line feed came.
    bool TakeUpToLineEnd();
    void Keep(std::string_view bytes);
    std::string FinishLine();
    // Waits for input; false when the input has ended for any reason.
    bool Fill();

    // One character more than the limit, so that a CR right before the line feed can still
    // be told apart from the line's text.
    static constexpr size_t kKeptBytes = kInputLineLimit + 1;

    int fd_;
    int signalFd_;
    platform::Event stop_;
    char buffer_[4096];
    size_t unreadStart_ = 0;
    size_t unreadEnd_ = 0;
    std::string line_;  // the first kKeptBytes bytes of the line being read
    bool lineStarted_ = false;
    bool ended_ = false;
};

}  // namespace app
