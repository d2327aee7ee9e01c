/*
 * Starts and supervises real processes for tests through fork and exec. TemporaryNxbDirectory
 * makes a directory under TMPDIR and points NXB_DIR at it. NxbCore holds one such directory, forks
 * nxbcored there and polls until its three sockets exist; Stop, Restart and the destructor signal
 * it and reap it. ChildProcess forks a program with pipes on its standard streams, buffers its
 * output to hand it back line by line, and caches the exit status once reaped. Every child is
 * exec'd through ExecChild, which ties its life to the test process.
 */
#include "nxb_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Maps a wait status to one number: an exit code stays as is, a signal becomes 128 plus its number
// (SIGKILL gives 137), and anything else gives -1.
int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for pid to end; returns its status, or -1 on time-out.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return StatusOf(status);
        // An interrupted waitpid is retried, and any other waitpid error also yields -1.
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the XXXXXX in place, and an
    // empty result means failure.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/nxb-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Runs argv in the child of a fork. The child ends with the test process, so that a test that
// crashes or is killed leaves nothing running.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, pid_t parent) {
    // PR_SET_PDEATHSIG only covers a parent death from now on. A parent that already died between
    // fork and this call is caught by comparing getppid with the pid taken before fork.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path. Exit code 127 reports a failed exec.
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace

TemporaryNxbDirectory::TemporaryNxbDirectory() : directory_(TemporaryDirectory()) {
    // Without a directory, NXB_DIR is left alone, and the destructor does nothing either.
    if (directory_.empty()) return;
    // The old value is kept so the destructor can restore it, or unset NXB_DIR when there was
    // none.
    if (const char* previous = std::getenv("NXB_DIR"); previous != nullptr)
        previousNxbDir_ = previous;
    setenv("NXB_DIR", directory_.c_str(), 1);
}

TemporaryNxbDirectory::~TemporaryNxbDirectory() {
    if (directory_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    if (previousNxbDir_) {
        setenv("NXB_DIR", previousNxbDir_->c_str(), 1);
    } else {
        unsetenv("NXB_DIR");
    }
}

NxbCore::NxbCore(const NxbCoreOptions& options) : options_(options) {
    if (directory_.Directory().empty()) {
        error_ = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return;
    }
    Launch(options);
}

bool NxbCore::Restart() {
    // Refuses while the core still runs, so the caller must Stop it first.
    if (Running()) return false;
    // What a killed core left would pass for the new core's sockets.
    for (const char* name : {"NXB", "NXB.VXD", "clients"}) unlink(Path(name).c_str());
    error_.clear();
    Launch(options_);
    return Ok();
}

void NxbCore::Launch(const NxbCoreOptions& options) {
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        error_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        // The child's copy of each setting lives until exec, which is all putenv needs.
        for (const std::string& setting : options.environment)
            putenv(const_cast<char*>(setting.c_str()));
        if (options.descriptorLimit > 0) {
            const rlimit limit{options.descriptorLimit, options.descriptorLimit};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        std::vector<std::string> argv{kNxbcoredPath, "--foreground"};
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        ExecChild(argv, parent);
    }
    // Waits up to ten seconds, polling every 2 ms, for all three sockets. A core that ends early
    // is reaped here and reported with its status.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!(IsSocket(Path("NXB")) && IsSocket(Path("NXB.VXD")) && IsSocket(Path("clients")))) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            error_ = "nxbcored ended at start with status " + std::to_string(StatusOf(status));
            pid_ = -1;
            return;
        }
        if (Clock::now() >= deadline) {
            // On time-out the core keeps running with pid_ set, so the destructor still stops it.
            error_ = "nxbcored did not create its sockets in time";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

NxbCore::~NxbCore() {
    if (Running()) Stop();
}

int NxbCore::Stop(int signal, std::chrono::milliseconds timeout) {
    // With nothing to stop it returns -1, the same value as a time-out.
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = WaitFor(pid_, timeout);
    // If the signal did not end the core in time, SIGKILL follows and the core is reaped, but -1
    // is still returned.
    if (status < 0) {
        kill(pid_, SIGKILL);
        WaitFor(pid_, std::chrono::seconds(10));
    }
    pid_ = -1;
    return status;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, bool captureStderr) {
    int in[2], out[2], err[2] = {-1, -1};
    // When a pipe cannot be made, pid_ stays -1 and Started is false.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    if (captureStderr && pipe2(err, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    // The child puts its pipe ends on descriptors 0, 1 and 2. O_CLOEXEC closes the original
    // descriptors at exec.
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (captureStderr) dup2(err[1], 2);
        ExecChild(argv, parent);
    }
    // The parent closes the child's ends, so that when the child closes its output the reader sees
    // end of file.
    close(in[0]);
    close(out[1]);
    if (captureStderr) close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
}

ChildProcess::~ChildProcess() {
    CloseStdin();
    // A zero-timeout wait reaps a child that has already ended, and a child still running is
    // killed and reaped.
    if (pid_ > 0 && !exited_) {
        if (Wait(std::chrono::milliseconds(0)) < 0) Kill();
    }
    if (stdout_ >= 0) close(stdout_);
    if (stderr_ >= 0) close(stderr_);
}

bool ChildProcess::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(stdin_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool ChildProcess::WriteLine(std::string_view line) {
    return Write(std::string(line) + "\n");
}

void ChildProcess::CloseStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    return ReadLineFrom(stdout_, &outBuffer_, timeout);
}

std::optional<std::string> ChildProcess::ReadErrorLine(std::chrono::milliseconds timeout) {
    return ReadLineFrom(stderr_, &errBuffer_, timeout);
}

std::optional<std::string> ChildProcess::ReadLineFrom(int fd, std::string* buffer,
                                                      std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Complete lines already buffered are handed out before anything more is read.
        if (const size_t end = buffer->find('\n'); end != std::string::npos) {
            std::string line = buffer->substr(0, end);
            buffer->erase(0, end + 1);
            return line;
        }
        // Without a descriptor (standard error not captured), only buffered lines come back.
        if (fd < 0) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // A poll time-out or error loops back, and the deadline check there ends the wait.
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return std::nullopt;  // the output ended (a last line without line feed stays)
        }
        buffer->append(chunk, size_t(n));
    }
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Starts with any output that ReadLine already buffered, so nothing read earlier is lost.
    std::string all = std::move(outBuffer_);
    outBuffer_.clear();
    while (stdout_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{stdout_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(stdout_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(chunk, size_t(n));
    }
    return all;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (exited_) return status_;
    if (pid_ <= 0) return -1;
    // Only a status that came in is cached; after a time-out the child can be waited for again.
    const int status = WaitFor(pid_, timeout);
    if (status >= 0) {
        exited_ = true;
        status_ = status;
    }
    return status;
}

void ChildProcess::Signal(int signal) {
    // No signal is sent once the child has been reaped, since its pid may by then belong to
    // another process.
    if (pid_ > 0 && !exited_) kill(pid_, signal);
}

void ChildProcess::Kill() {
    Signal(SIGKILL);
    Wait(std::chrono::seconds(10));
}

}  // namespace testsupport
