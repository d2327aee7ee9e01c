#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace platform {
namespace {

const QEvent::Type kMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

class QtMessageLoop::MessageEvent final : public QEvent {
  public:
    MessageEvent(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam,
                 std::shared_ptr<SendCompletion> wait)
        : QEvent(kMessageEventType),
          target_(target),
          message_(message),
          wParam_(wParam),
          lParam_(lParam),
          wait_(std::move(wait)) {}
    // Qt deletes an event that was never delivered when its receiver goes: a sender still
    // waiting for it is released then.
    ~MessageEvent() override {
        if (wait_) wait_->Finish(0);
    }

    void Handle() {
        const intptr_t result = target_->HandleMessage(message_, wParam_, lParam_);
        if (wait_) wait_->Finish(result);
    }

  private:
    MessageReceiver* target_;
    uint32_t message_;
    WParam wParam_;
    LParam lParam_;
    std::shared_ptr<SendCompletion> wait_;
};

// The object on the loop's thread that Qt delivers the queued messages to.
class QtMessageLoop::Dispatcher final : public QObject {
  protected:
    void customEvent(QEvent* event) override {
        if (event->type() == kMessageEventType) static_cast<MessageEvent*>(event)->Handle();
    }
};

QtMessageLoop::QtMessageLoop()
    : thread_(QThread::currentThread()), dispatcher_(std::make_unique<Dispatcher>()) {}

QtMessageLoop::~QtMessageLoop() {
    std::unique_ptr<Dispatcher> dispatcher;
    {
        std::lock_guard lock(mutex_);
        dispatcher.swap(dispatcher_);
    }
    // Its destruction deletes the events still queued to it, which releases their senders.
}

void QtMessageLoop::Enqueue(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam,
                            std::shared_ptr<SendCompletion> wait) {
    std::lock_guard lock(mutex_);
    if (!dispatcher_) {
        if (wait) wait->Finish(0);
        return;
    }
    QCoreApplication::postEvent(dispatcher_.get(),
                                new MessageEvent(target, message, wParam, lParam, std::move(wait)));
}

void QtMessageLoop::Post(MessageReceiver* target, uint32_t message, WParam wParam, LParam lParam) {
    Enqueue(target, message, wParam, lParam, nullptr);
}

intptr_t QtMessageLoop::Send(MessageReceiver* target, uint32_t message, WParam wParam,
                             LParam lParam) {
    if (QThread::currentThread() == thread_) return target->HandleMessage(message, wParam, lParam);
    auto wait = std::make_shared<SendCompletion>();
    Enqueue(target, message, wParam, lParam, wait);
    return wait->Await();
}

}  // namespace platform
