#pragma once
// The plain-queue message loop of the console monitor and the tests. The thread that
// constructs it (or last called BindToCurrentThread) is the loop's thread: it runs the queue,
// and a Send from it is handled directly.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/message_loop.h"
#include "platform/send_completion.h"

namespace platform {

class QueueMessageLoop : public MessageLoop {
  public:
    QueueMessageLoop();
    // Senders still waiting are released with the result 0.
    ~QueueMessageLoop() override;
    QueueMessageLoop(const QueueMessageLoop&) = delete;
    QueueMessageLoop& operator=(const QueueMessageLoop&) = delete;

    void BindToCurrentThread();

    void Post(Call call) override;
    void Send(Call call) override;

    // On the loop's thread: runs the queued calls, also those queued meanwhile, until the
    // queue is empty. Returns how many ran.
    size_t RunPending();
    // On the loop's thread: waits up to `timeout` for a call, then runs the queue.
    // Returns false when nothing arrived or Quit was called (which it then consumes).
    bool WaitAndRun(std::chrono::milliseconds timeout);
    // On the loop's thread: runs calls as they come until Quit.
    void Run();
    // From any thread: ends Run and WaitAndRun.
    void Quit();
    // From any thread: whether calls wait to be run.
    bool HasPending() const;

  private:
    struct Message {
        Call call;
        std::shared_ptr<SendCompletion> wait;  // set for a send from another thread
    };

    bool OnLoopThread() const;
    void Enqueue(Message message);
    bool HandleOne();

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Message> queue_;
    std::thread::id owner_;
    bool quit_ = false;
    bool destroying_ = false;
};

}  // namespace platform
