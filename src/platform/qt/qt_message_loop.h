#pragma once
// The user-interface thread's message loop on Qt's event loop. The thread that constructs
// it is the loop's thread (the one running QApplication::exec).
#include <memory>
#include <mutex>

#include "platform/message_loop.h"
#include "platform/send_completion.h"

class QThread;

namespace platform {

class QtMessageLoop final : public MessageLoop {
  public:
    QtMessageLoop();
    // Messages still queued are dropped; senders still waiting are released with 0.
    ~QtMessageLoop() override;
    QtMessageLoop(const QtMessageLoop&) = delete;
    QtMessageLoop& operator=(const QtMessageLoop&) = delete;

    // Queued to the loop's thread from any thread; posted messages keep their order.
    void Post(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam) override;
    // On the loop's thread: handled at once. From another thread: queued like a post, and
    // waited for until the loop's thread has handled it.
    intptr_t Send(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam) override;

  private:
    class Dispatcher;
    class MessageEvent;

    void Enqueue(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam,
                 std::shared_ptr<SendCompletion> wait);

    QThread* const thread_;
    std::mutex mutex_;  // keeps the dispatcher alive while another thread queues to it
    std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace platform
