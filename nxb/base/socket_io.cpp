/*
 * SendWithDescriptors calls sendmsg until every byte is out, with the SCM_RIGHTS message only on
 * the first call, and SendAll is the same call without descriptors. RecvAll and
 * RecvWithDescriptors repeat ReceiveSome until exactly size bytes are in. ReceiveSome holds the
 * file's one recvmsg. It always offers room for kMaxDescriptorsPerMessage descriptors and hands
 * them to CollectDescriptors, which reads them only within the received control bytes.
 * SendAvailable sends without waiting.
 */
#include "base/socket_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Room for the control message of kMaxDescriptorsPerMessage descriptors.
struct ControlBuffer {
    // Aligned for cmsghdr, so CMSG_FIRSTHDR and CMSG_DATA point at aligned headers.
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kMaxDescriptorsPerMessage)];
};

// Fills msg's control bytes with one SCM_RIGHTS message carrying fds.
void AttachDescriptors(msghdr* msg, ControlBuffer* control, const int* fds, size_t fdCount) {
    std::memset(control->bytes, 0, sizeof control->bytes);
    msg->msg_control = control->bytes;
    // The length fits the descriptors actually sent rather than the whole buffer: two 4-byte ints
    // give CMSG_SPACE(8).
    msg->msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
    cmsghdr* c = CMSG_FIRSTHDR(msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * fdCount);
}

}  // namespace

bool SendAll(int fd, const void* data, size_t size) {
    return SendWithDescriptors(fd, data, size, nullptr, 0);
}

bool SendWithDescriptors(int fd, const void* data, size_t size, const int* fds, size_t fdCount) {
    // More would not fit in ControlBuffer.
    if (fdCount > kMaxDescriptorsPerMessage) return false;
    const char* p = static_cast<const char*>(data);
    ControlBuffer control;
    while (size > 0 || fdCount > 0) {
        iovec iov{const_cast<char*>(p), size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (fdCount > 0) AttachDescriptors(&msg, &control, fds, fdCount);
        const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        fdCount = 0;  // descriptors travel with the first byte sent
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool RecvAll(int fd, void* data, size_t size) {
    return RecvWithDescriptors(fd, data, size, nullptr);
}

bool RecvWithDescriptors(int fd, void* data, size_t size, std::vector<int>* fds) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ReceiveSome(fd, p, size, 0, fds);
        // A 0 means the stream ended before size bytes; descriptors collected by then stay in *fds
        // for the caller.
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// *sent carries progress between calls. With size 100, a socket that takes 60 bytes and then
// reports EAGAIN leaves *sent at 60 and returns true, and the next call starts from byte 60.
bool SendAvailable(int fd, const uint8_t* data, size_t size, size_t* sent) {
    while (*sent < size) {
        const ssize_t n = send(fd, data + *sent, size - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        *sent += size_t(n);
    }
    return true;
}

ssize_t ReceiveSome(int fd, void* data, size_t size, int flags, std::vector<int>* fds) {
    iovec iov{data, size};
    ControlBuffer control;
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    ssize_t n;
    do {
        // MSG_CMSG_CLOEXEC sets close-on-exec on each descriptor as it is received.
        n = recvmsg(fd, &msg, flags | MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return n;  // the control bytes hold nothing then
    std::vector<int> received;
    CollectDescriptors(msg, fds != nullptr ? fds : &received);
    for (int unwanted : received) close(unwanted);  // nobody asked for them: never leak them
    return n;
}

void CollectDescriptors(const msghdr& msg, std::vector<int>* fds) {
    auto& header = const_cast<msghdr&>(msg);  // CMSG_NXTHDR only reads, but takes no const
    const auto* control = static_cast<const unsigned char*>(msg.msg_control);
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // A header too short for any data carries no descriptor.
        if (c->cmsg_len < CMSG_LEN(0)) continue;
        const unsigned char* data = CMSG_DATA(c);
        const size_t offset = size_t(data - control);
        const size_t held = msg.msg_controllen > offset ? msg.msg_controllen - offset : 0;
        // The count is bounded by the bytes actually held. A header that claims four 4-byte
        // descriptors, 16 data bytes, with only 8 bytes held past CMSG_DATA yields two.
        const size_t count = std::min<size_t>(c->cmsg_len - CMSG_LEN(0), held) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, data + i * sizeof(int), sizeof(int));
            fds->push_back(received);
        }
    }
}

}  // namespace platform
