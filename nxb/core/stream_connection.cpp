#include "core/stream_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nxb {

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
    output_.insert(output_.end(), data, data + size);
    return Flush();
}

bool StreamConnection::Flush() {
    while (outputStart_ < output_.size()) {
        const ssize_t n = send(fd_, output_.data() + outputStart_, output_.size() - outputStart_,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        outputStart_ += size_t(n);
    }
    output_.clear();
    outputStart_ = 0;
    return true;
}

}  // namespace nxb
