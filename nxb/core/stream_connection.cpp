#include "core/stream_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nxb {
namespace {

constexpr size_t kKeptOutputCapacity = size_t(1) << 20;

}  // namespace

StreamConnection::~StreamConnection() {
    for (int fd : descriptors_) close(fd);
    close(fd_);
}

bool StreamConnection::Read(size_t maxBytes, bool collectDescriptors) {
    if (input_.size() - inputEnd_ < maxBytes) {
        // Unread input moves to the front; the buffer grows only when that is not enough.
        if (InputSize() > 0) std::memmove(input_.data(), input_.data() + inputStart_, InputSize());
        inputEnd_ -= inputStart_;
        inputStart_ = 0;
        if (input_.size() - inputEnd_ < maxBytes) input_.resize(inputEnd_ + maxBytes);
    }
    iovec iov{input_.data() + inputEnd_, maxBytes};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) inputEnd_ += size_t(n);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            if (collectDescriptors) {
                descriptors_.push_back(fd);
            } else {
                close(fd);
            }
        }
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    return n > 0;
}

void StreamConnection::Consume(size_t n) {
    inputStart_ += n;
    if (inputStart_ == inputEnd_) inputStart_ = inputEnd_ = 0;
}

std::vector<int> StreamConnection::TakeDescriptors() {
    std::vector<int> taken;
    taken.swap(descriptors_);
    return taken;
}

bool StreamConnection::Send(const uint8_t* data, size_t size) {
    if (QueuedOutput() == 0) {
        // Nothing waits: the bytes go straight to the socket, and only what it does not take
        // now is copied.
        size_t sent = 0;
        if (!SendNow(data, size, &sent)) return false;
        data += sent;
        size -= sent;
    }
    // Behind bytes already waiting the socket is full: these wait for its room to be reported.
    output_.insert(output_.end(), data, data + size);
    return true;
}

bool StreamConnection::Flush() {
    size_t sent = 0;
    const bool ok = SendNow(output_.data() + outputStart_, QueuedOutput(), &sent);
    outputStart_ += sent;
    DropSentOutput();
    return ok;
}

// What was sent is freed as it is sent, not only once everything has gone, so that the memory a
// slow reader holds is what it has not read yet. The bytes left move to the front once the sent
// ones are at least as many, which keeps the cost of moving them linear in what is sent.
void StreamConnection::DropSentOutput() {
    if (outputStart_ == output_.size()) {
        output_.clear();
        outputStart_ = 0;
        // A burst to a slow reader leaves a large buffer behind; it goes once it is empty.
        if (output_.capacity() > kKeptOutputCapacity) std::vector<uint8_t>().swap(output_);
    } else if (outputStart_ >= QueuedOutput()) {
        output_.erase(output_.begin(), output_.begin() + long(outputStart_));
        outputStart_ = 0;
    }
}

bool StreamConnection::SendNow(const uint8_t* data, size_t size, size_t* sent) {
    while (*sent < size) {
        const ssize_t n = send(fd_, data + *sent, size - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        *sent += size_t(n);
    }
    return true;
}

}  // namespace nxb
