#pragma once
// A message loop for tests that writes down every message when it is handled: sent ones at
// once, posted ones only when Drain runs the queue, as the user-interface loop would after
// the handler returns. Each handled message becomes one text:
//   "S view echo abc", "S view text -- ACTIONS --", "P view notfound", "P view alllevel 5",
//   "P frame refreshcommands", "P view togglelog".
#include <deque>
#include <string>
#include <vector>

#include "platform/message_loop.h"

namespace commandtest {

class NamedReceiver : public platform::MessageReceiver {
  public:
    explicit NamedReceiver(std::string name) : name_(std::move(name)) {}
    intptr_t HandleMessage(uint32_t, platform::WParam, platform::LParam) override { return 0; }
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
};

class RecordingLoop : public platform::MessageLoop {
  public:
    void Post(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam,
              platform::LParam lParam) override;
    intptr_t Send(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam,
                  platform::LParam lParam) override;

    // Handles the queued posts in order.
    void Drain();
    // The handled messages so far, and forgets them.
    std::vector<std::string> TakeHandled();

  private:
    struct Posted {
        platform::MessageReceiver* target;
        uint32_t message;
        platform::WParam wParam;
        platform::LParam lParam;
    };

    void Record(char how, platform::MessageReceiver* target, uint32_t message,
                platform::WParam wParam, platform::LParam lParam);

    std::deque<Posted> queue_;
    std::vector<std::string> handled_;
};

}  // namespace commandtest
