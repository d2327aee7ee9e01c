// nxbcored [--foreground] [--overflow drop|block] [--block-timeout MS] [--fleet URL...]
// [--watch NAME,...]: the NXB core service, its export to a fleet and its watch of other machines.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "base/nxb_dir.h"
#include "cli/command_line.h"
#include "cli/option_values.h"
#include "core/core_service.h"
#include "core/fleet_control.h"
#include "core/fleet_import.h"
#include "core/fleet_tap.h"
#include "core/instance_lock.h"
#include "fleet/fleet_command_options.h"

namespace {

// Filled by the option callbacks during parsing; core and fleet go to the service and the fleet
// threads.
struct CommandLineOptions {
    bool foreground = false;
    nxb::CoreOptions core;
    fleet::FleetOptions fleet;
};

// One hour, in milliseconds.
constexpr long long kMostBlockTimeoutMs = 3600000;

// Returns the problem text, or an empty string when the value was taken.
std::string TakeOverflow(const std::string& value, nxb::CoreOptions* options) {
    if (value != "drop" && value != "block") return "'" + value + "' is neither drop nor block";
    options->blockOnOverflow = value == "block";
    return {};
}

std::string TakeBlockTimeout(const std::string& value, nxb::CoreOptions* options) {
    long long ms = 0;
    // The value must lie in 0..kMostBlockTimeoutMs; options are changed only when it parses.
    std::string problem = cli::ParseWholeNumber(value, 0, kMostBlockTimeoutMs, &ms);
    if (problem.empty()) options->blockTimeout = std::chrono::milliseconds(ms);
    return problem;
}

cli::CommandLine CoreCommandLine(CommandLineOptions* options) {
    nxb::CoreOptions* core = &options->core;
    // The callbacks keep pointers into options, which must outlive the parse.
    std::vector<cli::Option> all = {
        {"--foreground", "", "stay in the foreground instead of going to the background",
         cli::SetFlag(&options->foreground)},
        {"--overflow", "drop|block",
         "when the queue is full: drop lines (default), or make the modules wait",
         [core](const std::string& value) { return TakeOverflow(value, core); }},
        {"--block-timeout", "MS",
         "with --overflow block: the longest a module waits before its lines are dropped "
         "(default 1000)",
         [core](const std::string& value) { return TakeBlockTimeout(value, core); }}};
    // Each fleet option group is appended after the core's own options.
    for (const std::vector<cli::Option>& fleetOptions :
         {fleet::ConnectionOptions(&options->fleet), fleet::ExportOptions(&options->fleet),
          fleet::ImportOptions(&options->fleet)})
        all.insert(all.end(), fleetOptions.begin(), fleetOptions.end());
    return cli::CommandLine(
        {"nxbcored",
         "Runs the NXB core service: it serves trace monitors and modules through the sockets\n"
         "of the NXB directory ($NXB_DIR, else $XDG_RUNTIME_DIR/nxb, else /tmp/nxb-<uid>).",
         "nxbcored --foreground --fleet nats://fleet.example:4222 --fleet-name rig1\n"
         "nxbcored --fleet nats://fleet.example:4222 --watch rig1,rig2=R2 --watch-since 15m"},
        std::move(all));
}

// Fleet options other than --fleet mean nothing without it: a mistake to point out.
bool FleetOptionsWithoutFleet(const fleet::FleetOptions& options) {
    // A default-constructed StreamLimits is the baseline, so any changed limit counts as a fleet
    // option.
    const fleet::StreamLimits defaults;
    return options.servers.empty() &&
           (!options.name.empty() || !options.credsFile.empty() || !options.caFile.empty() ||
            options.watch.Any() || options.watch.Replays() || options.allowControl ||
            options.limits.maxBytes != defaults.maxBytes ||
            options.limits.maxAgeSeconds != defaults.maxAgeSeconds ||
            options.limits.replicas != defaults.replicas);
}

// Signals are blocked before any fleet thread is created, so every later thread inherits the mask.
// SIGPIPE is ignored so a write to a closed socket returns an error instead of ending the process.
void BlockStopSignals() {
    const sigset_t stopSignals = nxb::CoreService::StopSignals();
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Detaches from the terminal. The parent returns only to exit; the child goes on serving.
bool Daemonise() {
    const pid_t child = fork();
    if (child < 0) return false;
    // The parent leaves with _exit, which skips destructors: InstanceLock's destructor would
    // otherwise unlink the pid file whose lock the child shares through the forked descriptor.
    if (child > 0) _exit(0);
    // A new session leaves the child without a controlling terminal.
    setsid();
    if (chdir("/") != 0) return false;
    // If /dev/null cannot be opened, the standard descriptors stay as they were.
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    return true;
}

// Clients served at once: far below the descriptor limit, which must also cover the descriptors a
// request carries and the core's own, and small enough that the buffers of every client fit.
size_t ConnectionLimit() {
    constexpr size_t kMostConnections = 1024;
    rlimit limit{};
    // If the limit cannot be read, 64 connections are allowed.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    // The soft limit is raised to the hard one and read back, since setrlimit may fail. For
    // example, hard 4096 gives 2048 and then 1024, while soft and hard 256 give 128.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return std::min<size_t>(kMostConnections, size_t(limit.rlim_cur / 2));
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "nxbcored: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLineOptions options;
    const cli::CommandLine commandLine = CoreCommandLine(&options);
    // Parse returns a status when the process should exit at once, such as after help or a usage
    // error.
    if (auto status = commandLine.Parse(argc, argv, stdout, stderr)) return *status;
    if (FleetOptionsWithoutFleet(options.fleet))
        return commandLine.UsageError("the fleet options need --fleet", stderr);
    if (options.fleet.watch.Replays() && !options.fleet.watch.Any())
        return commandLine.UsageError("--watch-since needs --watch", stderr);
    if (options.fleet.name.empty()) options.fleet.name = fleet::DefaultFleetName();
    options.core.maxConnections = ConnectionLimit();
    const std::string directory = platform::NxbDirectory();
    if (std::string error = platform::PreparePrivateDirectory(directory); !error.empty())
        return Fail(error);
    nxb::InstanceLock lock(directory + "/" + platform::kPidFileName);
    // The lock comes before Listen, so a second core fails before it touches the directory's
    // sockets.
    if (std::string error = lock.Acquire(); !error.empty()) return Fail(error + " in " + directory);
    BlockStopSignals();
    nxb::FleetTap fleetTap;
    const bool exporting = !options.fleet.servers.empty();
    std::unique_ptr<nxb::FleetImport> fleetImport;
    if (options.fleet.watch.Any()) fleetImport = std::make_unique<nxb::FleetImport>(options.fleet);
    std::unique_ptr<nxb::FleetControl> fleetControl;
    if (exporting) fleetControl = std::make_unique<nxb::FleetControl>(options.fleet);
    // Taps are passed only when exporting; the import and control pointers may be null.
    nxb::CoreService service(directory, options.core, exporting ? fleetTap.Taps() : nxb::CoreTaps{},
                             {fleetImport.get(), fleetControl.get()});
    if (std::string error = service.Listen(); !error.empty()) return Fail(error);
    // Going to the background after Listen lets listening errors reach the terminal. Fleet threads
    // start only afterwards, because they would not survive the fork.
    if (!options.foreground && !Daemonise()) return Fail("cannot start in the background");
    if (exporting) fleetTap.Start(options.fleet);
    if (fleetImport) fleetImport->Start();
    if (fleetControl) fleetControl->Start();
    // Written after daemonising, so the file holds the serving child's pid rather than the
    // parent's.
    if (!lock.WritePid(getpid())) return Fail("cannot write the pid file");
    const std::string error = service.Run();
    service.Shutdown();
    if (fleetControl) fleetControl->Stop();
    if (fleetImport) fleetImport->Stop();
    // This is harmless without --fleet: FleetTap::Stop does nothing when Start never created an
    // exporter.
    fleetTap.Stop();
    // Release runs last, so the pid file disappears only after every fleet thread has stopped.
    lock.Release();
    return error.empty() ? 0 : Fail(error);
}
