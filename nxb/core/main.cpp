// nxbcored [--foreground]: the NXB core service.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "core/core_service.h"
#include "core/instance_lock.h"
#include "platform/nxb_dir.h"

namespace {

struct CoreOptions {
    bool foreground = false;
};

cli::CommandLine CoreCommandLine(CoreOptions* options) {
    return cli::CommandLine(
        {"nxbcored",
         "Runs the NXB core service: it serves trace monitors and modules through the sockets\n"
         "of the NXB directory ($NXB_DIR, else $XDG_RUNTIME_DIR/nxb, else /tmp/nxb-<uid>).",
         "nxbcored --foreground"},
        {{"--foreground", "", "stay in the foreground instead of going to the background",
          cli::SetFlag(&options->foreground)}});
}

void BlockStopSignals() {
    const sigset_t stopSignals = nxb::CoreService::StopSignals();
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// Detaches from the terminal. The parent returns only to exit; the child goes on serving.
bool Daemonise() {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child > 0) _exit(0);
    setsid();
    if (chdir("/") != 0) return false;
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "nxbcored: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CoreOptions options;
    if (auto status = CoreCommandLine(&options).Parse(argc, argv, stdout, stderr)) return *status;
    const std::string directory = platform::NxbDirectory();
    if (std::string error = platform::PreparePrivateDirectory(directory); !error.empty())
        return Fail(error);
    nxb::InstanceLock lock(directory + "/" + platform::kPidFileName);
    if (std::string error = lock.Acquire(); !error.empty()) return Fail(error + " in " + directory);
    BlockStopSignals();
    nxb::CoreService service(directory);
    if (std::string error = service.Listen(); !error.empty()) return Fail(error);
    if (!options.foreground && !Daemonise()) return Fail("cannot start in the background");
    if (!lock.WritePid(getpid())) return Fail("cannot write the pid file");
    const std::string error = service.Run();
    service.Shutdown();
    lock.Release();
    return error.empty() ? 0 : Fail(error);
}
