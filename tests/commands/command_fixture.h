#pragma once
// A command interpreter against the scripted core, with recording reports standing in for
// the user-interface loop, the main frame and its view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_interpreter.h"
#include "driverlink/nt_link.h"
#include "recording_reports.h"
#include "scripted_core.h"

namespace commandtest {

class CommandFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a core serving `modules` and creates the interpreter, which reads the registry.
    void StartCore(std::vector<FakeModule> modules = SampleModules());
    void StartInterpreter();

    // Runs one line as the Input panel does, then lets the loop handle what was posted.
    void RunLine(std::string_view line);
    // Requests since the last call, and the messages handled since the last call.
    std::vector<std::string> NewRequests();
    std::vector<std::string> Handled() { return reports_.TakeHandled(); }

    // The registry copy of a driver's categories: "name:enabled:level" each, blank-separated.
    std::string CategoryState(std::string_view driver) const;

    driverlink::NtLink link_;  // its device is the scripted core
    std::shared_ptr<ScriptedCore> core_;
    std::unique_ptr<commands::CommandInterpreter> interpreter_;
    RecordingReports reports_;

  private:
    size_t requestsSeen_ = 0;
};

// Adds "name:enabled:level" of one category to a blank-separated state text.
void AppendCategoryState(std::string& state, const driverlink::CategoryRecord& category);

// The requests of one registry rebuild against SampleModules().
std::vector<std::string> SampleRebuild();
// Joins request lists: Join({SampleRebuild(), {"glevel 5"}}).
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace commandtest
