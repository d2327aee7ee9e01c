#pragma once
// The user-interface thread's call queue on Qt's event loop: calls are queued invocations on
// an object of the loop's thread. The thread that constructs it is the loop's thread (the
// one running QApplication::exec).
#include <memory>
#include <mutex>

#include "platform/message_loop.h"

class QObject;
class QThread;

namespace platform {

class QtMessageLoop final : public MessageLoop {
  public:
    QtMessageLoop();
    // Calls still queued are dropped; senders still waiting are released.
    ~QtMessageLoop() override;
    QtMessageLoop(const QtMessageLoop&) = delete;
    QtMessageLoop& operator=(const QtMessageLoop&) = delete;

    // Queued to the loop's thread from any thread; posted calls keep their order.
    void Post(Call call) override;
    // On the loop's thread: run at once. From another thread: queued like a post, and waited
    // for until the loop's thread has run it.
    void Send(Call call) override;

  private:
    void Enqueue(Call call);

    QThread* const thread_;
    std::mutex mutex_;  // keeps the receiver alive while another thread queues to it
    std::unique_ptr<QObject> receiver_;
};

}  // namespace platform
