#pragma once
// End-to-end tests of korvix-console: a real core in a temporary NXB directory, real nxb-emit
// modules and the console monitor as a child process, each test with its own runtime
// directory for the single-instance guard.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nxb_fixture.h"

namespace consoletest {

inline constexpr const char* kConsolePath = KORVIX_CONSOLE_PATH;
inline constexpr const char* kRefreshedText = "List of Modules has been refreshed.";
inline constexpr const char* kNotFoundText = "Command not found, enter .h for help!";

// One printed row: the four column texts.
struct Row {
    std::string number;
    std::string time;
    std::string module;
    std::string text;
};
// Splits a printed line at its first three TABs; nothing when it has fewer.
std::optional<Row> ParseRow(const std::string& line);

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<testsupport::ChildProcess> StartEmit(std::vector<std::string> args);
    std::unique_ptr<testsupport::ChildProcess> StartConsole(
        std::vector<std::string> args = {}, const std::string& program = kConsolePath);

    // Reads printed rows until one satisfies the predicate; the rows passed over are kept in
    // seen_ for the failure message.
    std::optional<Row> WaitForRow(testsupport::ChildProcess& console,
                                  const std::function<bool(const Row&)>& wanted);
    std::optional<Row> WaitForText(testsupport::ChildProcess& console, const std::string& text);
    // The texts of the rows that a command line adds after its echo, up to the answer to the
    // empty line that the test sends after it.
    std::vector<std::string> RowsOfCommand(testsupport::ChildProcess& console,
                                           const std::string& line);
    // Lists module `name` until the console knows it (nxb-emit registers asynchronously).
    bool WaitUntilListed(testsupport::ChildProcess& console, const std::string& name);

    std::string Seen() const;
    std::string TempPath(const std::string& name) const { return runtimeDir_ + "/" + name; }

    std::unique_ptr<testsupport::NxbCore> core_;
    std::string runtimeDir_;
    std::vector<std::string> seen_;
};

// The next line of a module's standard output that starts with prefix.
std::optional<std::string> WaitForModuleLine(testsupport::ChildProcess& module,
                                             const std::string& prefix);
std::string ReadFile(const std::string& path);

}  // namespace consoletest
