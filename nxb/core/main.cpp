// nxbcored [--foreground] [--overflow drop|block] [--block-timeout MS]: the NXB core service.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core_service.h"
#include "core/instance_lock.h"
#include "platform/nxb_dir.h"

namespace {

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

// Clients served at once: far below the descriptor limit, which must also cover the descriptors a
// request carries and the core's own, and small enough that the buffers of every client fit.
size_t ConnectionLimit() {
    constexpr size_t kMostConnections = 1024;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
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

int Usage() {
    std::fprintf(stderr,
                 "usage: nxbcored [--foreground] [--overflow drop|block] [--block-timeout MS]\n");
    return 2;
}

// The options; false when the command line is not understood.
bool ParseOptions(int argc, char** argv, bool* foreground, nxb::CoreOptions* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--foreground") {
            *foreground = true;
        } else if (option == "--overflow" && value != nullptr &&
                   (std::strcmp(value, "drop") == 0 || std::strcmp(value, "block") == 0)) {
            options->blockOnOverflow = std::strcmp(value, "block") == 0;
            ++i;
        } else if (option == "--block-timeout" && value != nullptr) {
            char* end = nullptr;
            const unsigned long ms = std::strtoul(value, &end, 10);
            if (*value < '0' || *value > '9' || *end != '\0' || ms > 3600000) return false;
            options->blockTimeout = std::chrono::milliseconds(ms);
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool foreground = false;
    nxb::CoreOptions options;
    if (!ParseOptions(argc, argv, &foreground, &options)) return Usage();
    options.maxConnections = ConnectionLimit();
    const std::string directory = platform::NxbDirectory();
    if (std::string error = platform::PreparePrivateDirectory(directory); !error.empty())
        return Fail(error);
    nxb::InstanceLock lock(directory + "/" + platform::kPidFileName);
    if (std::string error = lock.Acquire(); !error.empty()) return Fail(error + " in " + directory);
    BlockStopSignals();
    nxb::CoreService service(directory, options);
    if (std::string error = service.Listen(); !error.empty()) return Fail(error);
    if (!foreground && !Daemonise()) return Fail("cannot start in the background");
    if (!lock.WritePid(getpid())) return Fail("cannot write the pid file");
    const std::string error = service.Run();
    service.Shutdown();
    lock.Release();
    return error.empty() ? 0 : Fail(error);
}
