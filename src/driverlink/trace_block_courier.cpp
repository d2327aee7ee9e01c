#include "driverlink/trace_block_courier.h"

#include <condition_variable>
#include <mutex>

#include "base/brief_spin.h"
#include "driverlink/next_block_watch.h"

namespace driverlink {

// Carries one block at a time to the loop's thread and waits there for the view. Each call
// it queues names its delivery by number, so a call that outlives its delivery (held, or the
// reader gone) is recognised and does nothing.
class TraceBlockCourier::Hand {
  public:
    explicit Hand(TraceBlockTarget& target) : target_(target) {}

    std::atomic<int>& ViewReady() { return viewReady_; }

    void Deliver(platform::MessageLoop& loop, const std::shared_ptr<Hand>& self, char* block) {
        std::unique_lock lock(mutex_);
        if (held_) return;
        const uint64_t number = ++lastDelivery_;
        lock.unlock();
        loop.Post([self, block, number] { self->Take(block, number); });
        nextBlock_.Posted(number);
        platform::SpinBriefly([&] { return finishedDelivery_.load() >= number; });
        lock.lock();
        changed_.wait(lock, [&] { return held_ || finishedDelivery_ >= number; });
        nextBlock_.SawHandled();
    }

    // Waits for a view still busy with a block (only possible when holding from another thread).
    void Hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        ++lastDelivery_;  // a call still on its way no longer names a live delivery
        changed_.notify_all();
        changed_.wait(lock, [&] { return !inView_; });
    }

    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
    }

  private:
    // On the loop's thread. The view may have gone while the block travelled: look again.
    void Take(char* block, uint64_t number) {
        {
            std::lock_guard lock(mutex_);
            if (held_ || number != lastDelivery_) return;
            inView_ = true;
        }
        if (viewReady_.load() == 1) target_.TakeTraceBlock(block);
        Finish(number);
        nextBlock_.AwaitNext(number);
    }

    void Finish(uint64_t number) {
        std::lock_guard lock(mutex_);
        inView_ = false;
        finishedDelivery_ = number;
        changed_.notify_all();
    }

    TraceBlockTarget& target_;
    std::atomic<int> viewReady_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t lastDelivery_ = 0;
    std::atomic<uint64_t> finishedDelivery_{0};  // written under mutex_, watched without it
    bool held_ = true;
    bool inView_ = false;
    NextBlockWatch nextBlock_;
};

TraceBlockCourier::TraceBlockCourier(platform::MessageLoop& loop, TraceBlockTarget& target)
    : loop_(loop), hand_(std::make_shared<Hand>(target)) {}

TraceBlockCourier::~TraceBlockCourier() {
    hand_->Hold();
}

std::atomic<int>& TraceBlockCourier::ViewReady() {
    return hand_->ViewReady();
}

// Whether the view takes the block is decided on the loop's thread: a block that comes while the
// monitor is still starting (the first one carries the lines the core kept for it) waits there
// until the start-up is over and the view is ready, instead of being lost.
void TraceBlockCourier::Deliver(char* block) {
    hand_->Deliver(loop_, hand_, block);
}

void TraceBlockCourier::Hold() {
    hand_->Hold();
}

void TraceBlockCourier::Release() {
    hand_->Release();
}

}  // namespace driverlink
