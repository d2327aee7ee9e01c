#include "app/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace app {

std::optional<std::string> ConsoleInput::Next() {
    for (;;) {
        if (auto line = TakeLine()) return line;
        if (ended_) return std::nullopt;
        if (!Fill()) ended_ = true;
    }
}

std::optional<std::string> ConsoleInput::TakeLine() {
    size_t end = pending_.find('\n');
    if (end == std::string::npos && !(ended_ && !pending_.empty())) return std::nullopt;
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end == std::string::npos ? pending_.size() : end + 1);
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
        pending_.clear();  // a stop or a signal drops a line not yet complete
        return false;
    }
    char buffer[4096];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR) n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
    return true;
}

}  // namespace app
