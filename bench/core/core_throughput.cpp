// core_throughput [--seconds S]: floods the core from 1 and from 4 `nxb-demo --rate 0` modules
// into a raw monitor that takes halves as fast as it can, and prints lines/s, MB/s and lines
// lost beside the same bytes sent through a UNIX socket pair in the same run. A last run paces
// one module at 2 million lines/s, the rate that must arrive with nothing lost.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBufferBytes = 65536;
constexpr size_t kHalf = kBufferBytes / 2;

void PutWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// One device request of the NT form without input, and its reply.
bool Call(int fd, uint32_t code, const uint8_t* in, uint32_t inBytes, uint32_t outLength,
          uint32_t* ok, std::vector<int> fds = {}) {
    uint8_t frame[16 + 16];
    PutWord(frame, code);
    PutWord(frame + 4, inBytes == 0 ? 4 : inBytes);
    PutWord(frame + 8, inBytes);
    PutWord(frame + 12, outLength);
    std::memcpy(frame + 16, in, inBytes);
    iovec iov{frame, 16 + size_t(inBytes)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (!fds.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) != ssize_t(iov.iov_len)) return false;
    uint8_t reply[12 + 4];
    size_t got = 0;
    while (got < 12) {
        const ssize_t n = recv(fd, reply + got, 12 - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    const uint32_t returned = uint32_t(reply[8]) | uint32_t(reply[9]) << 8;
    while (got < 12 + returned) {
        const ssize_t n = recv(fd, reply + got, 12 + returned - got, 0);
        if (n <= 0) return false;
        got += size_t(n);
    }
    *ok = reply[0];
    return true;
}

struct Tally {
    uint64_t lines = 0;
    uint64_t bytes = 0;
    uint64_t lost = 0;
    uint64_t blocks = 0;
    Clock::time_point first{};
    Clock::time_point last{};
};

// Registers on the NT socket and takes halves as fast as the core fills them.
class RawMonitor {
  public:
    bool Start(const std::string& directory) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/NXB", directory.c_str());
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        memfd_ = memfd_create("bench", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (ftruncate(memfd_, kBufferBytes) != 0 ||
            fcntl(memfd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
            return false;
        buffer_ = static_cast<uint8_t*>(
            mmap(nullptr, kBufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0));
        event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        uint8_t record[12];
        PutWord(record, 0x1000);
        PutWord(record + 4, kBufferBytes);
        PutWord(record + 8, 0x104);
        uint32_t ok = 0;
        if (!Call(fd_, 0x88882044, record, 12, 4, &ok, {memfd_, event_}) || ok != 1) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    // Waits until no block came for a while, then stops.
    Tally Finish() {
        while (Clock::now() - lastActivity_.load() < std::chrono::milliseconds(300))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop_ = true;
        thread_.join();
        close(fd_);
        munmap(buffer_, kBufferBytes);
        close(memfd_);
        close(event_);
        return tally_;
    }

  private:
    void Run() {
        int half = 0;
        lastActivity_ = Clock::now();
        while (!stop_) {
            pollfd p{event_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            uint64_t value;
            if (read(event_, &value, sizeof value) != sizeof value) continue;
            uint32_t ok = 0;
            if (!Call(fd_, 0x88882064, nullptr, 0, 4, &ok) || ok != 1) return;
            Count(buffer_ + size_t(half) * kHalf);
            half ^= 1;
            lastActivity_ = Clock::now();
        }
    }
    void Count(const uint8_t* block) {
        size_t at = 0;
        bool any = false;
        while (at < kHalf && block[at] != 0) {
            const char* line = reinterpret_cast<const char*>(block + at);
            const size_t n = strnlen(line, kHalf - at);
            if (n > 4 && std::memcmp(line, "NXB ", 4) == 0 &&
                std::strstr(line, " trace lines lost") != nullptr) {
                tally_.lost += std::strtoull(line + 4 + 13, nullptr, 10);
            } else {
                ++tally_.lines;
                tally_.bytes += n + 1;
            }
            at += n + 1;
            any = true;
        }
        if (!any) return;
        ++tally_.blocks;
        const auto now = Clock::now();
        if (tally_.first == Clock::time_point{}) tally_.first = now;
        tally_.last = now;
    }

    int fd_ = -1, memfd_ = -1, event_ = -1;
    uint8_t* buffer_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::time_point> lastActivity_{Clock::now()};
    Tally tally_;
};

// The same bytes through a socket pair: a writer in 64 KiB writes, a reader that counts lines.
double SocketPairSeconds(uint64_t bytes, size_t lineBytes) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    std::vector<char> chunk(65536 / lineBytes * lineBytes);
    for (size_t i = 0; i < chunk.size(); i += lineBytes) {
        std::memset(chunk.data() + i, 'x', lineBytes - 1);
        chunk[i + lineBytes - 1] = '\0';
    }
    uint64_t counted = 0;
    const auto start = Clock::now();
    std::thread reader([&] {
        std::vector<char> in(65536);
        ssize_t n;
        while ((n = read(pair[1], in.data(), in.size())) > 0)
            for (ssize_t i = 0; i < n; ++i) counted += in[size_t(i)] == '\0';
    });
    for (uint64_t sent = 0; sent < bytes;) {
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), bytes - sent));
        const ssize_t w = write(pair[0], chunk.data(), n);
        if (w <= 0) break;
        sent += uint64_t(w);
    }
    close(pair[0]);
    reader.join();
    close(pair[1]);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (counted == 0) std::fprintf(stderr, "socket pair carried no lines\n");
    return seconds;
}

uint64_t TracedLines(const std::string& summary) {
    uint64_t total = 0;
    for (size_t at = summary.find(" traced "); at != std::string::npos;
         at = summary.find(" traced ", at + 1))
        total += std::strtoull(summary.c_str() + at + 8, nullptr, 10);
    return total;
}

// rate 0 floods; a rate paces each module, to show whether that rate arrives whole.
bool RunOnce(int modules, uint64_t rate, double seconds) {
    char directory[] = "/tmp/nxb-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) return false;
    setenv("NXB_DIR", directory, 1);
    const pid_t core = Spawn({NXBCORED_PATH, "--foreground"}, -1);
    const std::string clients = std::string(directory) + "/clients";
    struct stat st {};
    for (int i = 0; i < 2000 && stat(clients.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    RawMonitor monitor;
    bool ok = monitor.Start(directory);
    std::string summary;
    if (ok) {
        int out[2];
        ok = pipe2(out, O_CLOEXEC) == 0;
        const pid_t demo = Spawn({NXB_DEMO_PATH, "--modules", std::to_string(modules), "--rate",
                                  std::to_string(rate), "--seconds", std::to_string(seconds)},
                                 out[1]);
        close(out[1]);
        char chunk[4096];
        ssize_t n;
        while ((n = read(out[0], chunk, sizeof chunk)) > 0) summary.append(chunk, size_t(n));
        close(out[0]);
        waitpid(demo, nullptr, 0);
    }
    const Tally tally = monitor.Finish();
    kill(core, SIGTERM);
    waitpid(core, nullptr, 0);
    std::filesystem::remove_all(directory);
    unsetenv("NXB_DIR");
    if (!ok || tally.lines == 0) {
        std::fprintf(stderr, "no lines arrived\n");
        return false;
    }

    const double elapsed = std::chrono::duration<double>(tally.last - tally.first).count();
    const double linesPerSecond = double(tally.lines) / elapsed;
    const double megabytesPerSecond = double(tally.bytes) / elapsed / 1e6;
    const size_t lineBytes = size_t(tally.bytes / tally.lines);
    const double pairSeconds = SocketPairSeconds(tally.bytes, lineBytes);
    const double pairMegabytesPerSecond = double(tally.bytes) / pairSeconds / 1e6;
    if (rate > 0)
        std::printf("paced at %llu lines/s a module, ", static_cast<unsigned long long>(rate));
    std::printf(
        "%d module%s: %.0f lines/s, %.1f MB/s, %llu lines lost (traced %llu, received %llu in %llu "
        "blocks, %zu bytes a line)\n",
        modules, modules == 1 ? "" : "s", linesPerSecond, megabytesPerSecond,
        static_cast<unsigned long long>(tally.lost),
        static_cast<unsigned long long>(TracedLines(summary)),
        static_cast<unsigned long long>(tally.lines), static_cast<unsigned long long>(tally.blocks),
        lineBytes);
    std::printf("  socket pair, same bytes: %.0f lines/s, %.1f MB/s; core / socket pair = %.2f\n",
                double(tally.lines) / pairSeconds, pairMegabytesPerSecond,
                megabytesPerSecond / pairMegabytesPerSecond);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    if (argc == 3 && std::strcmp(argv[1], "--seconds") == 0) seconds = std::atof(argv[2]);
    signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    for (int modules : {1, 4}) ok = RunOnce(modules, 0, seconds) && ok;
    ok = RunOnce(1, 2000000, seconds) && ok;
    return ok ? 0 : 1;
}
