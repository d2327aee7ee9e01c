/*
 * Splits the bytes of the descriptor into lines. Next moves buffered bytes up to each line feed
 * into the current line, keeping only its first kKeptBytes. When the buffer runs dry it calls
 * Fill, which polls the descriptor together with the stop event and the signal descriptor. A stop
 * or a signal drops a partial line, while plain end of input returns it once.
 */
#include "app/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace app {

std::optional<std::string> ConsoleInput::Next() {
    for (;;) {
        if (TakeUpToLineEnd()) return FinishLine();
        // FinishLine clears lineStarted_, so once ended_ is set the next call returns nothing.
        if (ended_) return lineStarted_ ? std::optional(FinishLine()) : std::nullopt;
        if (!Fill()) ended_ = true;
    }
}

bool ConsoleInput::TakeUpToLineEnd() {
    if (unreadStart_ == unreadEnd_) return false;
    const char* unread = buffer_ + unreadStart_;
    const size_t size = unreadEnd_ - unreadStart_;
    const auto* feed = static_cast<const char*>(std::memchr(unread, '\n', size));
    const size_t length = feed != nullptr ? size_t(feed - unread) : size;
    Keep(std::string_view(unread, length));
    lineStarted_ = true;
    // Skips the line feed itself: unread "ab", LF, "cd" advances the start by three and leaves
    // "cd".
    unreadStart_ += feed != nullptr ? length + 1 : size;
    return feed != nullptr;
}

void ConsoleInput::Keep(std::string_view bytes) {
    const size_t room = kKeptBytes - std::min(line_.size(), kKeptBytes);
    line_.append(bytes.substr(0, room));
}

std::string ConsoleInput::FinishLine() {
    std::string line;
    line.swap(line_);
    lineStarted_ = false;
    // The CR is stripped before the cut to the limit, which is why one byte more than the limit is
    // kept.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kInputLineLimit) line.resize(kInputLineLimit);
    return line;
}

bool ConsoleInput::Fill() {
    pollfd fds[3] = {{fd_, POLLIN, 0}, {stop_.Descriptor(), POLLIN, 0}, {signalFd_, POLLIN, 0}};
    nfds_t count = signalFd_ >= 0 ? 3 : 2;
    while (poll(fds, count, -1) < 0) {
        if (errno != EINTR) return false;
    }
    if (fds[1].revents != 0 || (count == 3 && fds[2].revents != 0)) {
        // A stop or a signal drops a line not yet complete.
        line_.clear();
        lineStarted_ = false;
        return false;
    }
    ssize_t n = read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR) n = read(fd_, buffer_, sizeof buffer_);
    if (n <= 0) return false;
    unreadStart_ = 0;
    unreadEnd_ = size_t(n);
    return true;
}

}  // namespace app
