// korvix-console [--log-file PATH] [--open-file PATH] [--save-file PATH]
#include <cstdio>
#include <string>
#include <vector>

#include "app/console_monitor.h"
#include "app/console_options.h"
#include "app/single_instance_guard.h"
#include "app/termination_signals.h"
#include "driverlink/protocol.h"
#include "platform/platform_id.h"

int main(int argc, char** argv) {
    std::string error;
    auto options =
        app::ParseConsoleOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "korvix-console: %s\n%s\n", error.c_str(), app::kConsoleUsage);
        return 2;
    }
    int signalFd = app::BlockTerminationSignals();

    uint32_t firstInstanceToken = 0;
    if (app::SingleInstanceGuard(app::kGuardTimeoutMs, &firstInstanceToken) == 0) {
        std::fputs("Korvix is already running\n", stderr);
        return 0;
    }
    driverlink::PlatformMode = app::PlatformModeFor(platform::PlatformId());

    app::ConsoleMonitor monitor(*options, signalFd);
    return monitor.Run();
}
