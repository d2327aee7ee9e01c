#include "app/link_keeper.h"

#include "commands/command_reports.h"

namespace app {

LinkKeeper::LinkKeeper(platform::MessageLoop& loop, driverlink::DriverLink& link,
                       CKorvixDoc& document, commands::CommandInterpreter& interpreter)
    : loop_(loop), link_(link), document_(document), interpreter_(interpreter), ticker_([this] {
          Tick();
      }) {}

LinkKeeper::~LinkKeeper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    ticker_.join();
    alive_->store(false);
}

void LinkKeeper::Tick() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, kLookEvery, [this] { return stop_; })) {
        if (lookQueued_.exchange(true)) continue;
        loop_.Post([this, alive = alive_] {
            if (!alive->load()) return;
            lookQueued_.store(false);
            Look();
        });
    }
}

void LinkKeeper::Look() {
    driverlink::QuietFailures quiet(link_);
    const auto now = driverlink::ReconnectPolicy::Clock::now();
    if (policy_.Connected())
        Watch(now);
    else
        TryAgain(now);
}

// A request that fails because the core has gone, or a reader whose hand-over failed, breaks
// the link; the rows already shown stay.
void LinkKeeper::Watch(driverlink::ReconnectPolicy::Clock::time_point now) {
    if (document_.ReaderRunning() &&
        interpreter_.RefreshRegistryIfChanged() != commands::RegistryCheck::kFailed)
        return;
    if (policy_.LinkFailed(now))
        interpreter_.Reports().SendLine(commands::OutputCode::kText, kLinkLostText);
}

// Once registered again, the core hands over the lines it kept meanwhile before any new one.
void LinkKeeper::TryAgain(driverlink::ReconnectPolicy::Clock::time_point now) {
    if (!policy_.TryDue(now)) return;
    if (document_.Reconnect() != 0) return policy_.TryFailed(now);
    if (!policy_.TrySucceeded()) return;
    commands::CommandReports& reports = interpreter_.Reports();
    reports.SendLine(commands::OutputCode::kText, kLinkBackText);
    interpreter_.RefreshRegistry();
    reports.PostRefreshModules();
    reports.PostRefreshCommands();
}

}  // namespace app
