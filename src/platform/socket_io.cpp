/*
 * Loops sendmsg and recvmsg until every byte has moved, retrying after signal interruptions, and
 * carries descriptors as SCM_RIGHTS control data; the plain calls are the descriptor calls with no
 * descriptors.
 */
#include "platform/socket_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool SendAll(int fd, const void* data, size_t size) {
    return SendWithDescriptors(fd, data, size, nullptr, 0);
}

bool SendWithDescriptors(int fd, const void* data, size_t size, const int* fds, size_t fdCount) {
    const char* p = static_cast<const char*>(data);
    // There is room for four descriptors, and asking to send more fails before any byte goes out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    // Descriptors keep the loop going for one pass even when size is 0.
    while (size > 0 || fdCount > 0) {
        iovec iov{const_cast<char*>(p), size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (fdCount > 0) {
            if (fdCount > 4) return false;
            std::memset(control, 0, sizeof control);
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
            std::memcpy(CMSG_DATA(c), fds, sizeof(int) * fdCount);
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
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
    // Each recvmsg has control room for eight descriptors.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    while (size > 0) {
        iovec iov{p, size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_CMSG_CLOEXEC sets close-on-exec on each descriptor as it arrives.
        ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The count follows from the control message's length past its header, and memcpy
            // reads each int because the data need not be aligned for int.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received;
                std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (fds != nullptr) {
                    fds->push_back(received);
                } else {
                    close(received);  // nobody asked for descriptors: never leak them
                }
            }
        }
        // Descriptors that came with this read are handled before end of stream is reported, and
        // those already pushed stay in fds for the caller.
        if (n == 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace platform
