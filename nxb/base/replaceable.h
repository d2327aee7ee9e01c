#pragma once
// A process-wide function that tests replace. A caller takes a copy under the lock, so a
// replacement from another thread never pulls the function out from under a call.
#include <mutex>
#include <utility>

namespace platform {

template <class Function>
class Replaceable {
  public:
    // The installed function; empty when none is.
    Function Get() const {
        std::lock_guard lock(mutex_);
        return function_;
    }
    void Set(Function function) {
        std::lock_guard lock(mutex_);
        function_ = std::move(function);
    }

  private:
    mutable std::mutex mutex_;
    Function function_;
};

}  // namespace platform
