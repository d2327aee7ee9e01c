#pragma once
// Reads command lines for the console monitor: from a descriptor (standard input), ending at
// end of input, at SIGINT or SIGTERM (through a signalfd of the caller's blocked signals),
// or when stopped from another thread.
#include <optional>
#include <string>

#include "platform/event.h"

namespace app {

// The Input panel's edit box holds no more characters than this.
inline constexpr size_t kInputLineLimit = 50;

class ConsoleInput {
  public:
    // signalFd may be -1 when no signal should end the input.
    ConsoleInput(int fd, int signalFd) : fd_(fd), signalFd_(signalFd) {}

    // The next line without its line end, cut to kInputLineLimit characters; nothing at the
    // end of input (after a last line without line end), on a signal or after Stop.
    std::optional<std::string> Next();
    void Stop() { stop_.Set(); }

  private:
    std::optional<std::string> TakeLine();
    // Waits for input; false when the input has ended for any reason.
    bool Fill();

    int fd_;
    int signalFd_;
    platform::Event stop_;
    std::string pending_;
    bool ended_ = false;
};

}  // namespace app
