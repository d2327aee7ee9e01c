#pragma once
// The user-interface thread's queue of calls. Each call is a typed call bound to its
// receiver (a lambda); the loop only decides when and on which thread it runs.
#include <functional>

namespace platform {

// Post: queued from any thread, run after the current handler returns, in the order posted.
// Send: run before it returns; on the loop's own thread directly, from another thread queued
// behind the posted calls and waited for until the loop's thread has run it (or dropped it).
class MessageLoop {
  public:
    using Call = std::function<void()>;

    virtual ~MessageLoop() = default;
    virtual void Post(Call call) = 0;
    virtual void Send(Call call) = 0;
};

}  // namespace platform
