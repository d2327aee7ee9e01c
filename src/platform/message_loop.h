#pragma once
// The user-interface thread's message loop: one receiver interface, posted and sent messages.
#include <cstdint>

namespace platform {

using WParam = uintptr_t;
using LParam = intptr_t;

// Anything that takes private messages (the main frame, the active view).
class MessageReceiver {
  public:
    virtual ~MessageReceiver() = default;
    virtual intptr_t HandleMessage(uint32_t message, WParam wParam, LParam lParam) = 0;
};

// Post: queued from any thread, handled after the current handler returns.
// Send: handled before it returns; on the loop's own thread directly, from another thread
// queued and waited for until the loop's thread has handled it.
class MessageLoop {
  public:
    virtual ~MessageLoop() = default;
    virtual void Post(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam) = 0;
    virtual intptr_t Send(MessageReceiver* target, uint32_t message, WParam wParam,
                          LParam lParam) = 0;
};

}  // namespace platform
