#include "driverlink/trace_delivery.h"

#include <condition_variable>
#include <mutex>

#include "base/brief_spin.h"
#include "driverlink/next_block_watch.h"
#include "platform/application.h"
#include "platform/messages.h"

namespace driverlink {

std::atomic<int> ViewReady{0};

namespace {

// Carries one block at a time to the loop's thread and waits there for the view. The
// message it posts names its delivery by number, so a message that outlives its delivery
// (held, or the reader gone) is recognised and ignored.
class BlockCourier : public platform::MessageReceiver {
  public:
    void Deliver(char* block) {
        platform::MessageLoop* loop = platform::Application::Instance().Loop();
        if (loop == nullptr) return;
        std::unique_lock lock(mutex_);
        if (held_) return;
        const uint64_t number = ++lastDelivery_;
        lock.unlock();
        loop->Post(this, platform::WM_TRACEBLOCK, reinterpret_cast<platform::WParam>(block),
                   platform::LParam(number));
        nextBlock_.Posted(number);
        platform::SpinBriefly([&] { return finishedDelivery_.load() >= number; });
        lock.lock();
        changed_.wait(lock, [&] { return held_ || finishedDelivery_ >= number; });
        nextBlock_.SawHandled();
    }

    intptr_t HandleMessage(uint32_t, platform::WParam block, platform::LParam number) override {
        {
            std::lock_guard lock(mutex_);
            if (held_ || uint64_t(number) != lastDelivery_) return 0;
            inView_ = true;
        }
        PassToView(block);
        Finish(uint64_t(number));
        nextBlock_.AwaitNext(uint64_t(number));
        return 0;
    }

    // Waits for a view still busy with a block (only possible when holding from another thread).
    void Hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        ++lastDelivery_;  // a message still on its way no longer names a live delivery
        changed_.notify_all();
        changed_.wait(lock, [&] { return !inView_; });
    }

    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
    }

  private:
    void Finish(uint64_t number) {
        std::lock_guard lock(mutex_);
        inView_ = false;
        finishedDelivery_ = number;
        changed_.notify_all();
    }

    // The view may have gone while the block travelled: look again on the loop's thread.
    static void PassToView(platform::WParam block) {
        auto& app = platform::Application::Instance();
        platform::MessageReceiver* view = app.ActiveView();
        if (ViewReady.load() != 1 || app.MainFrame() == nullptr || view == nullptr) return;
        view->HandleMessage(platform::WM_TRACEBLOCK, block, 0);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t lastDelivery_ = 0;
    std::atomic<uint64_t> finishedDelivery_{0};  // written under mutex_, watched without it
    bool held_ = false;
    bool inView_ = false;
    NextBlockWatch nextBlock_;
};

// Never destroyed: messages naming it may still sit in a loop's queue at exit.
BlockCourier& Courier() {
    static BlockCourier* courier = new BlockCourier;
    return *courier;
}

}  // namespace

void DeliverTraceBlock(char* block) {
    if (ViewReady.load() != 1) return;
    auto& app = platform::Application::Instance();
    if (app.MainFrame() == nullptr || app.ActiveView() == nullptr) return;
    Courier().Deliver(block);
}

void HoldDeliveries() {
    Courier().Hold();
}
void ReleaseDeliveries() {
    Courier().Release();
}

}  // namespace driverlink
