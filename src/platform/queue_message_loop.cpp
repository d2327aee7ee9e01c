#include "platform/queue_message_loop.h"

#include "platform/brief_spin.h"

namespace platform {

QueueMessageLoop::QueueMessageLoop() : owner_(std::this_thread::get_id()) {}

QueueMessageLoop::~QueueMessageLoop() {
    std::deque<Message> abandoned;
    {
        std::lock_guard lock(mutex_);
        destroying_ = true;
        abandoned.swap(queue_);
    }
    for (Message& m : abandoned)
        if (m.wait) m.wait->Finish(0);
}

void QueueMessageLoop::BindToCurrentThread() {
    std::lock_guard lock(mutex_);
    owner_ = std::this_thread::get_id();
}

bool QueueMessageLoop::OnLoopThread() const {
    std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

void QueueMessageLoop::Enqueue(Message message) {
    std::lock_guard lock(mutex_);
    if (destroying_) {
        if (message.wait) message.wait->Finish(0);
        return;
    }
    queue_.push_back(std::move(message));
    queued_.store(queue_.size(), std::memory_order_release);
    arrived_.notify_all();
}

void QueueMessageLoop::Post(MessageReceiver* target, uint32_t message, WParam wParam,
                            LParam lParam) {
    Enqueue({target, message, wParam, lParam, nullptr});
}

intptr_t QueueMessageLoop::Send(MessageReceiver* target, uint32_t message, WParam wParam,
                                LParam lParam) {
    if (OnLoopThread()) return target->HandleMessage(message, wParam, lParam);
    auto wait = std::make_shared<SendCompletion>();
    Enqueue({target, message, wParam, lParam, wait});
    return wait->Await();
}

bool QueueMessageLoop::HandleOne() {
    Message m;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        m = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_release);
    }
    const intptr_t result = m.target->HandleMessage(m.message, m.wParam, m.lParam);
    if (m.wait) m.wait->Finish(result);
    return true;
}

size_t QueueMessageLoop::RunPending() {
    size_t handled = 0;
    while (HandleOne()) ++handled;
    ranMessages_ = handled > 0;
    return handled;
}

// Messages that just came are likely followed by more at once (a reader thread handing over
// trace blocks), so a busy loop watches for the next one before it sleeps.
void QueueMessageLoop::WatchIfBusy() {
    if (ranMessages_) SpinBriefly([this] { return queued_.load(std::memory_order_acquire) != 0; });
}

bool QueueMessageLoop::WaitAndRun(std::chrono::milliseconds timeout) {
    WatchIfBusy();
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [this] { return quit_ || !queue_.empty(); }))
            return false;
        if (quit_) {
            quit_ = false;
            return false;
        }
    }
    RunPending();
    return true;
}

void QueueMessageLoop::Run() {
    for (;;) {
        WatchIfBusy();
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (quit_) {
                quit_ = false;
                return;
            }
        }
        RunPending();
    }
}

void QueueMessageLoop::Quit() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    arrived_.notify_all();
}

bool QueueMessageLoop::HasPending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

}  // namespace platform
