#pragma once
// The completion a sender from another thread waits on until the loop's thread has handled
// its message. Each sender owns its own, so that it never waits on a loop that is gone.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class SendCompletion {
  public:
    // Only the first result counts: a message handled and then dropped stays handled.
    void Finish(intptr_t value) {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        result_ = value;
        done_.notify_all();
    }
    intptr_t Await() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
        return result_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    intptr_t result_ = 0;
};

}  // namespace platform
