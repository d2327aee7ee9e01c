#pragma once
// The core's one epoll set. Each watched descriptor carries a token that tells its owner which
// of its things is ready: the ports choose their tokens so that they never meet.
#include <sys/epoll.h>

#include <cstdint>

namespace nxb {

class EventPoll {
  public:
    EventPoll() = default;
    ~EventPoll();
    EventPoll(const EventPoll&) = delete;
    EventPoll& operator=(const EventPoll&) = delete;

    // False when the set cannot be made.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Each returns false when the kernel refuses; Modify and Remove do nothing before Open().
    bool Add(int fd, uint64_t token, uint32_t events);
    bool Modify(int fd, uint64_t token, uint32_t events);
    void Remove(int fd);
    // epoll_wait: the number of ready events, or -1 with errno set.
    int Wait(epoll_event* events, int size, int milliseconds);

  private:
    int fd_ = -1;
};

}  // namespace nxb
