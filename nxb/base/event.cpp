/*
 * Each Event owns a non-blocking eventfd and, while it lives, a mutex-guarded table entry from its
 * handle word to that descriptor, which FindDescriptor reads for a handle or for its VxD token.
 * Set adds one to the counter, and TryReset reads it, which zeroes the whole count, so many
 * signals wake one wait. Both waits try that read before they poll.
 */
#include "base/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

constexpr uint32_t kVxdTokenBit = 0x80000000u;

std::mutex& TableMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<uint32_t, int>& Table() {
    static std::unordered_map<uint32_t, int> t;
    return t;
}
// Runs only under TableMutex, which also guards this counter; the first handle is 0x104, and the
// top bit is cleared so no handle equals a VxD token.
uint32_t NextHandle() {
    static uint32_t next = 0x100;
    next += 4;  // handle words look like the small multiples of 4 of the original platform
    return next & ~kVxdTokenBit;
}

}  // namespace

Event::Event() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), handle_(0) {
    if (fd_ < 0) return;
    std::lock_guard lock(TableMutex());
    handle_ = NextHandle();
    Table()[handle_] = fd_;
}

Event::~Event() {
    if (fd_ < 0) return;
    {
        std::lock_guard lock(TableMutex());
        // Erased before close, so a lookup never returns a descriptor number the process may
        // already have reused.
        Table().erase(handle_);
    }
    close(fd_);
}

void Event::Set() {
    SignalEventDescriptor(fd_);
}

bool Event::TryReset() {
    uint64_t value;
    return read(fd_, &value, sizeof value) == sizeof value;
}

// A signal that is already there costs one system call: the reset is tried before the poll.
bool Event::Wait() {
    while (!TryReset()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    }
    return true;
}

int Event::WaitAny(Event& first, Event& second) {
    for (;;) {
        if (first.TryReset()) return 0;
        if (second.TryReset()) return 1;
        pollfd p[2] = {{first.fd_, POLLIN, 0}, {second.fd_, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return -1;
    }
}

int Event::FindDescriptor(uint32_t handleWord) {
    std::lock_guard lock(TableMutex());
    auto it = Table().find(handleWord & ~kVxdTokenBit);
    return it == Table().end() ? -1 : it->second;
}

void SignalEventDescriptor(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

uint32_t VxdTokenForEvent(uint32_t eventHandle) {
    return eventHandle | kVxdTokenBit;
}

}  // namespace platform
