#pragma once
// The one application object through which the main frame, its active view and the
// user-interface thread's message loop are found. Each may be absent (null).
#include <atomic>

#include "platform/message_loop.h"

namespace platform {

class Application {
  public:
    static Application& Instance();

    MessageLoop* Loop() const { return loop_.load(std::memory_order_acquire); }
    MessageReceiver* MainFrame() const { return mainFrame_.load(std::memory_order_acquire); }
    MessageReceiver* ActiveView() const { return activeView_.load(std::memory_order_acquire); }

    void SetLoop(MessageLoop* loop) { loop_.store(loop, std::memory_order_release); }
    void SetMainFrame(MessageReceiver* frame) {
        mainFrame_.store(frame, std::memory_order_release);
    }
    void SetActiveView(MessageReceiver* view) {
        activeView_.store(view, std::memory_order_release);
    }

  private:
    std::atomic<MessageLoop*> loop_{nullptr};
    std::atomic<MessageReceiver*> mainFrame_{nullptr};
    std::atomic<MessageReceiver*> activeView_{nullptr};
};

}  // namespace platform
