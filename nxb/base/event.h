#pragma once
// Auto-reset events on eventfd: several signals before a wait count as one.
#include <cstdint>

namespace platform {

class Event {
  public:
    Event();  // not signalled; Valid() is false when no eventfd could be had
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    bool Valid() const { return fd_ >= 0; }
    // The handle word a record carries for this event.
    uint32_t Handle() const { return handle_; }
    int Descriptor() const { return fd_; }

    void Set();
    // Blocks until signalled and resets; false when the wait itself failed.
    bool Wait();
    // Waits for either event and resets the one reported: 0 or 1, the lower index when both
    // are signalled; -1 when the wait failed.
    static int WaitAny(Event& first, Event& second);

    // The descriptor of the live event of this process with this handle word (or the token
    // OpenVxDHandle gave for it), or -1. The transport uses it for RegisterMonitor.
    static int FindDescriptor(uint32_t handleWord);

  private:
    bool TryReset();
    int fd_;
    uint32_t handle_;
};

// Signals an event received from a peer as a descriptor (the core's side).
void SignalEventDescriptor(int fd);

// The token the 9x form puts in its registration record for an event handle.
uint32_t VxdTokenForEvent(uint32_t eventHandle);

}  // namespace platform
