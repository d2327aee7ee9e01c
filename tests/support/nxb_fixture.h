#pragma once
// Real NXB processes for tests: a core in a temporary NXB directory, and child processes
// (nxb-emit, nxb-demo, the monitors) with pipes to their standard input and output.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The programs under test, as built.
inline constexpr const char* kNxbcoredPath = KORVIX_NXBCORED_PATH;
inline constexpr const char* kNxbEmitPath = KORVIX_NXB_EMIT_PATH;
inline constexpr const char* kNxbDemoPath = KORVIX_NXB_DEMO_PATH;

// A temporary NXB directory that NXB_DIR of this process points at while it lives (so code in
// the test finds what runs there, and children inherit it). Destruction removes the directory
// with what it holds and restores NXB_DIR.
class TemporaryNxbDirectory {
  public:
    TemporaryNxbDirectory();
    ~TemporaryNxbDirectory();
    TemporaryNxbDirectory(const TemporaryNxbDirectory&) = delete;
    TemporaryNxbDirectory& operator=(const TemporaryNxbDirectory&) = delete;

    // Empty when no directory could be made (errno then says why).
    const std::string& Directory() const { return directory_; }
    std::string Path(std::string_view name) const { return directory_ + "/" + std::string(name); }

  private:
    std::string directory_;
    std::optional<std::string> previousNxbDir_;
};

// How a test starts its core, beyond the defaults.
struct NxbCoreOptions {
    std::vector<std::string> arguments;    // after --foreground
    std::vector<std::string> environment;  // NAME=VALUE, set in the core's process only
    unsigned long descriptorLimit = 0;     // RLIMIT_NOFILE (soft and hard) of the core; 0: as is
};

// Starts `nxbcored --foreground` in a TemporaryNxbDirectory and waits until its sockets exist.
// Destruction stops the core (SIGTERM, then SIGKILL) before the directory goes.
class NxbCore {
  public:
    explicit NxbCore(const NxbCoreOptions& options = {});
    ~NxbCore();
    NxbCore(const NxbCore&) = delete;
    NxbCore& operator=(const NxbCore&) = delete;

    // Whether the core started; Error() says why not.
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    const std::string& Directory() const { return directory_.Directory(); }
    std::string Path(std::string_view name) const { return directory_.Path(name); }
    pid_t Pid() const { return pid_; }

    // Sends signal (SIGTERM by default) and waits for the core to end; returns its exit status,
    // 128 + signal when a signal killed it, or -1 when it did not end within the timeout.
    int Stop(int signal = 15, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool Running() const { return pid_ > 0; }
    // Starts the core again in the same directory once it has been stopped; whether it started.
    bool Restart();

  private:
    void Launch(const NxbCoreOptions& options);

    NxbCoreOptions options_;
    TemporaryNxbDirectory directory_;
    std::string error_;
    pid_t pid_ = -1;
};

// A child process with pipes to its standard input and standard output (and, when asked, its
// standard error). Destruction kills a child that still runs and reaps it.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> argv, bool captureStderr = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0 || exited_; }
    pid_t Pid() const { return pid_; }

    // Writes text plus a line feed to the child's standard input.
    bool WriteLine(std::string_view line);
    bool Write(std::string_view bytes);
    void CloseStdin();

    // The next line of standard output (without its line feed), or nothing when none came in
    // time or the output ended.
    std::optional<std::string> ReadLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::optional<std::string> ReadErrorLine(
        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything the child writes to standard output until it closes it.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The exit status, 128 + signal when killed by one, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Signal(int signal);
    void Kill();

  private:
    std::optional<std::string> ReadLineFrom(int fd, std::string* buffer,
                                            std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
    bool exited_ = false;
    int status_ = -1;
};

}  // namespace testsupport
