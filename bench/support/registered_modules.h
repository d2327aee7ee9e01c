#pragma once
// The command benchmarks' world: a real core with nxb-emit modules m00, m01, ... registered,
// and the monitor's side on the benchmark's thread (device, message loop, a view and a main
// frame that copy what they are sent, and the command interpreter). Also the baseline they
// measure against: the requests of one registry rebuild, issued straight to the driver link.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_interpreter.h"
#include "driverlink/nt_link.h"
#include "nxb_fixture.h"
#include "platform/message_loop.h"
#include "platform/queue_message_loop.h"

namespace benchsupport {

struct ModuleShape {
    int modules = 20;
    int categories = 3;  // c0, c1, ... enabled at level 5
    int actions = 2;     // a0, a1, ...
};

// "m07" for index 7.
std::string ModuleName(int index);

// Stands in for the view and the main frame behind the loop: copies each sent text, as the
// view does; posted calls wait in the loop.
class CopyingReports final : public commands::CommandReports {
  public:
    explicit CopyingReports(platform::MessageLoop& loop) : loop_(loop) {}
    void SendLine(commands::OutputCode code, const std::string& text) override;
    void PostOutput(commands::OutputCode, uint32_t) override {
        loop_.Post([] {});
    }
    void PostToggleLog() override {
        loop_.Post([] {});
    }
    void PostCloseLog() override {
        loop_.Post([] {});
    }
    void PostRefreshCommands() override {
        loop_.Post([] {});
    }
    void PostRefreshModules() override {
        loop_.Post([] {});
    }

  private:
    platform::MessageLoop& loop_;
    std::string last_;
};

class RegisteredModules {
  public:
    explicit RegisteredModules(ModuleShape shape);
    ~RegisteredModules();
    RegisteredModules(const RegisteredModules&) = delete;
    RegisteredModules& operator=(const RegisteredModules&) = delete;

    // Empty when everything is ready, else what went wrong.
    const std::string& Error() const { return error_; }

    // The requests of one rebuild, straight to the driver link.
    void BareRebuildRequests();

    const ModuleShape shape;
    testsupport::NxbCore core;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> modules;
    platform::QueueMessageLoop loop;  // runs on the benchmark's thread
    CopyingReports reports{loop};
    driverlink::NtLink link;  // the device is the core's, without a connection of its own
    std::unique_ptr<commands::CommandInterpreter> interpreter;

  private:
    std::unique_ptr<testsupport::ChildProcess> StartModule(int index) const;
    bool WaitForModules();

    std::string error_;
};

// The median of the samples, 0 for none.
double Median(std::vector<double> samples);

// How long work takes, in microseconds.
template <class F>
double Microseconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace benchsupport
