#pragma once
// The completion a sender from another thread waits on until the loop's thread has run its
// call. Each sender owns its own, so that it never waits on a loop that is gone.
#include <condition_variable>
#include <mutex>

namespace platform {

class SendCompletion {
  public:
    // A call run and then dropped stays run: only the first finish counts.
    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }

    void Await() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

}  // namespace platform
