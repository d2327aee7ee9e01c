/*
 * Unread input is the window [start_, end_) of bytes_: ReadFrom appends after end_, and Consume
 * drops frames from the front.
 */
#include "base/receive_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/socket_io.h"

namespace platform {

ReceiveBuffer::~ReceiveBuffer() {
    for (int fd : descriptors_) close(fd);
}

bool ReceiveBuffer::ReadFrom(int fd, size_t maxBytes, bool collectDescriptors) {
    MakeRoom(maxBytes);
    const ssize_t n = ReceiveSome(fd, bytes_.data() + end_, maxBytes, MSG_DONTWAIT,
                                  collectDescriptors ? &descriptors_ : nullptr);
    // Nothing waiting on the non-blocking socket is no failure; a read of 0 below means the peer
    // closed.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    end_ += size_t(n);
    return n > 0;
}

// Unread input moves to the front; the buffer grows only when that is not enough.
void ReceiveBuffer::MakeRoom(size_t n) {
    // With 100 bytes, start_ 60, end_ 90 and n 40, only 10 are free, so 30 bytes move to the front
    // and 70 are free.
    if (bytes_.size() - end_ >= n) return;
    if (Size() > 0) std::memmove(bytes_.data(), bytes_.data() + start_, Size());
    end_ -= start_;
    start_ = 0;
    if (bytes_.size() - end_ < n) bytes_.resize(end_ + n);
}

void ReceiveBuffer::Consume(size_t n) {
    start_ += n;
    if (start_ == end_) start_ = end_ = 0;
}

std::vector<int> ReceiveBuffer::TakeDescriptors() {
    std::vector<int> taken;
    taken.swap(descriptors_);
    return taken;
}

}  // namespace platform
