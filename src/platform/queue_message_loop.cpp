#include "platform/queue_message_loop.h"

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
        if (m.wait) m.wait->Finish();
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
        if (message.wait) message.wait->Finish();
        return;
    }
    queue_.push_back(std::move(message));
    arrived_.notify_all();
}

void QueueMessageLoop::Post(Call call) {
    Enqueue({std::move(call), nullptr});
}

void QueueMessageLoop::Send(Call call) {
    if (OnLoopThread()) {
        call();
        return;
    }
    auto wait = std::make_shared<SendCompletion>();
    Enqueue({std::move(call), wait});
    wait->Await();
}

bool QueueMessageLoop::HandleOne() {
    Message m;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        m = std::move(queue_.front());
        queue_.pop_front();
    }
    m.call();
    if (m.wait) m.wait->Finish();
    return true;
}

size_t QueueMessageLoop::RunPending() {
    size_t handled = 0;
    while (HandleOne()) ++handled;
    return handled;
}

// The loop sleeps as soon as its queue is empty, and never watches for the next message: the
// messages that come in floods are trace blocks from the reader thread, which runs at idle
// priority. A loop thread that kept its processor busy watching for the reader's next block
// would keep the reader off that very processor whenever the two share one, so that each block
// waited for the watch to end; the reader watches for the view instead.
bool QueueMessageLoop::WaitAndRun(std::chrono::milliseconds timeout) {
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
