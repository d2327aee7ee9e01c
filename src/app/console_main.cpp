// korvix-console [--log-file PATH] [--open-file PATH] [--save-file PATH]
#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/console_monitor.h"
#include "app/console_options.h"
#include "app/single_instance_guard.h"
#include "driverlink/protocol.h"
#include "platform/platform_id.h"

namespace {

// SIGINT and SIGTERM end the monitor in order: blocked in every thread (so they must be
// blocked before the first thread starts) and read through a signalfd by the input.
int BlockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options =
        app::ParseConsoleOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "korvix-console: %s\n%s\n", error.c_str(), app::kConsoleUsage);
        return 2;
    }
    int signalFd = BlockTerminationSignals();

    uint32_t firstInstanceToken = 0;
    if (app::SingleInstanceGuard(app::kGuardTimeoutMs, &firstInstanceToken) == 0) {
        // A guard that cannot work says so: it must never pass for another instance.
        if (const std::string& failure = app::SingleInstanceGuardFailure(); !failure.empty()) {
            std::fprintf(stderr, "korvix-console: %s\n", failure.c_str());
            return 1;
        }
        std::fputs("Korvix is already running\n", stderr);
        return 0;
    }
    driverlink::PlatformMode = app::PlatformModeFor(platform::PlatformId());

    app::ConsoleMonitor monitor(*options, signalFd);
    return monitor.Run();
}
