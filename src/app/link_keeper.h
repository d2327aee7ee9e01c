#pragma once
// Keeps the monitor's link to the core: a few times a second, on the loop's thread, it looks
// whether modules registered or ended (and refreshes the registry and the Modules panel when
// they did) and whether the link still works. When it broke, one own row says so, the monitor
// goes on with the rows it has, and the link is opened again with a growing back-off until the
// core answers; one own row says so, and the registry and the panel are read anew.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/korvix_doc.h"
#include "commands/command_interpreter.h"
#include "driverlink/reconnect_policy.h"
#include "platform/message_loop.h"

namespace app {

inline constexpr const char* kLinkLostText = "Connection to NXB has been lost.";
inline constexpr const char* kLinkBackText = "Connection to NXB has been restored.";

class LinkKeeper {
  public:
    static constexpr std::chrono::milliseconds kLookEvery{100};

    // The pieces must outlive the keeper; the document's connection is open. Looks start at
    // once.
    LinkKeeper(platform::MessageLoop& loop, driverlink::DriverLink& link, CKorvixDoc& document,
               commands::CommandInterpreter& interpreter);
    // Stops the looks; one already queued for the loop then does nothing.
    ~LinkKeeper();
    LinkKeeper(const LinkKeeper&) = delete;
    LinkKeeper& operator=(const LinkKeeper&) = delete;

  private:
    // Runs on its own thread: queues a look for the loop unless one waits there already.
    void Tick();
    // Runs on the loop's thread.
    void Look();
    void Watch(driverlink::ReconnectPolicy::Clock::time_point now);
    void TryAgain(driverlink::ReconnectPolicy::Clock::time_point now);

    platform::MessageLoop& loop_;
    driverlink::DriverLink& link_;
    CKorvixDoc& document_;
    commands::CommandInterpreter& interpreter_;
    driverlink::ReconnectPolicy policy_;
    // Shared with the looks on their way through the loop, which may outlive the keeper.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> lookQueued_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread ticker_;
};

}  // namespace app
