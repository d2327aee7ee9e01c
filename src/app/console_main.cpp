// korvix-console [--log-file PATH] [--open-file PATH] [--save-file PATH]
#include <cstdio>

#include "app/console_monitor.h"
#include "app/console_options.h"
#include "app/link_failure_printer.h"
#include "app/single_instance_guard.h"
#include "app/termination_signals.h"
#include "driverlink/driver_link.h"
#include "platform/platform_id.h"

int main(int argc, char** argv) {
    app::ConsoleOptions options;
    if (auto status = app::ConsoleCommandLine(&options).Parse(argc, argv, stdout, stderr))
        return *status;
    int signalFd = app::BlockTerminationSignals();

    const korvix::Result<app::GuardStanding> guard = app::SingleInstanceGuard(app::kGuardTimeoutMs);
    // A guard that cannot work says so: it must never pass for another instance.
    if (!guard) {
        std::fprintf(stderr, "korvix-console: %s\n", guard.Error().c_str());
        return 1;
    }
    if (!guard->first) {
        std::fputs("Korvix is already running\n", stderr);
        return 0;
    }
    // The one link of this process, in the form of the platform it runs on.
    std::unique_ptr<driverlink::DriverLink> link =
        driverlink::MakeDriverLink(app::PlatformModeFor(platform::PlatformId()));
    app::LinkFailurePrinting linkFailures(*link);
    app::ConsoleMonitor monitor(options, *link, signalFd);
    return monitor.Run();
}
