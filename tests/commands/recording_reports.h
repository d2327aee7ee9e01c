#pragma once
// The command system's reports for tests, written down as the user interface would take
// them: sent lines at once, posted calls only when Drain runs them, as the user-interface
// loop would after the handler returns. Each becomes one text:
//   "S view echo abc", "S view text -- ACTIONS --", "P view notfound", "P view alllevel 5",
//   "P frame refreshcommands", "P view togglelog".
// A receiver taken away (no view, no window) takes nothing, as in the monitor.
#include <deque>
#include <string>
#include <vector>

#include "commands/command_reports.h"

namespace commandtest {

class RecordingReports : public commands::CommandReports {
  public:
    void SendLine(commands::OutputCode code, const std::string& text) override;
    void PostOutput(commands::OutputCode code, uint32_t value) override;
    void PostToggleLog() override { Post("view", "togglelog"); }
    void PostCloseLog() override { Post("view", "closelog"); }
    void PostRefreshCommands() override { Post("frame", "refreshcommands"); }
    void PostRefreshModules() override { Post("frame", "refreshmodules"); }

    void RemoveView() { viewPresent_ = false; }
    void RemoveFrame() { framePresent_ = false; }

    // Runs the queued posts in order.
    void Drain();
    // The calls taken so far, and forgets them.
    std::vector<std::string> TakeHandled();

  private:
    struct Posted {
        std::string receiver;
        std::string what;
    };

    void Post(std::string receiver, std::string what);
    void Take(char how, const std::string& receiver, const std::string& what);

    std::deque<Posted> queue_;
    std::vector<std::string> handled_;
    bool viewPresent_ = true;
    bool framePresent_ = true;
};

}  // namespace commandtest
