#include "platform/qt/qt_message_loop.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "platform/send_completion.h"

namespace platform {
namespace {

// Releases a waiting sender when its call ran, and also when Qt drops the call unrun because
// the receiver went away first.
class SendRelease {
  public:
    explicit SendRelease(std::shared_ptr<SendCompletion> wait) : wait_(std::move(wait)) {}
    ~SendRelease() { wait_->Finish(); }
    SendRelease(const SendRelease&) = delete;
    SendRelease& operator=(const SendRelease&) = delete;

  private:
    std::shared_ptr<SendCompletion> wait_;
};

}  // namespace

QtMessageLoop::QtMessageLoop()
    : thread_(QThread::currentThread()), receiver_(std::make_unique<QObject>()) {}

QtMessageLoop::~QtMessageLoop() {
    std::unique_ptr<QObject> receiver;
    {
        std::lock_guard lock(mutex_);
        receiver.swap(receiver_);
    }
    // Its destruction deletes the calls still queued to it, which releases their senders.
}

void QtMessageLoop::Enqueue(Call call) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    QMetaObject::invokeMethod(receiver_.get(), std::move(call), Qt::QueuedConnection);
}

void QtMessageLoop::Post(Call call) {
    Enqueue(std::move(call));
}

void QtMessageLoop::Send(Call call) {
    if (QThread::currentThread() == thread_) {
        call();
        return;
    }
    auto wait = std::make_shared<SendCompletion>();
    {
        auto release = std::make_shared<SendRelease>(wait);
        Enqueue([call = std::move(call), release]() mutable {
            call();
            release.reset();
        });
    }  // from here on only the queued call holds the release
    wait->Await();
}

}  // namespace platform
