#pragma once
// Command reports that go nowhere, for tests that only ask the registry (no view, no window).
#include "commands/command_reports.h"

namespace testsupport {

class SilentReports final : public commands::CommandReports {
  public:
    void SendLine(commands::OutputCode, const std::string&) override {}
    void PostOutput(commands::OutputCode, uint32_t) override {}
    void PostToggleLog() override {}
    void PostCloseLog() override {}
    void PostRefreshCommands() override {}
    void PostRefreshModules() override {}
};

}  // namespace testsupport
