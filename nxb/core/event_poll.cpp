/*
 * Wraps one epoll descriptor. Open creates it close-on-exec, Add, Modify and Remove register
 * descriptors under a 64-bit token that comes back in each event's data, and Close or the
 * destructor releases it.
 */
#include "core/event_poll.h"

#include <unistd.h>

namespace nxb {

EventPoll::~EventPoll() {
    Close();
}

bool EventPoll::Open() {
    fd_ = epoll_create1(EPOLL_CLOEXEC);
    return fd_ >= 0;
}

void EventPoll::Close() {
    if (fd_ >= 0) close(fd_);
    // Resetting to -1 lets Close run more than once, from Shutdown and then from the destructor,
    // without a second close.
    fd_ = -1;
}

bool EventPoll::Add(int fd, uint64_t token, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = token;
    return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &e) == 0;
}

bool EventPoll::Modify(int fd, uint64_t token, uint32_t events) {
    if (fd_ < 0) return false;
    epoll_event e{};
    e.events = events;
    e.data.u64 = token;
    return epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &e) == 0;
}

void EventPoll::Remove(int fd) {
    if (fd_ >= 0) epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr);
}

int EventPoll::Wait(epoll_event* events, int size, int milliseconds) {
    return epoll_wait(fd_, events, size, milliseconds);
}

}  // namespace nxb
