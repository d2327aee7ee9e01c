// core_throughput [--seconds S]: floods the core from 1 and from 4 `nxb-demo --rate 0` modules
// into a bare monitor that takes halves as fast as it can, and prints lines/s, MB/s and lines
// lost beside the same bytes sent through a UNIX socket pair in the same run. A last run paces
// one module at 2 million lines/s, the rate that must arrive with nothing lost.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bare_monitor.h"
#include "nxb_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void Print(int modules, uint64_t rate, const benchsupport::Tally& tally, uint64_t traced) {
    const double linesPerSecond = double(tally.lines) / tally.activeSeconds;
    const double megabytesPerSecond = double(tally.bytes) / tally.activeSeconds / 1e6;
    const size_t lineBytes = size_t(tally.bytes / tally.lines);
    const double pairSeconds = SocketPairSeconds(tally.bytes, lineBytes);
    const double pairMegabytesPerSecond = double(tally.bytes) / pairSeconds / 1e6;
    if (rate > 0)
        std::printf("paced at %llu lines/s a module, ", static_cast<unsigned long long>(rate));
    std::printf(
        "%d module%s: %.0f lines/s, %.1f MB/s, %llu lines lost (traced %llu, received %llu in %llu "
        "blocks, %zu bytes a line)\n",
        modules, modules == 1 ? "" : "s", linesPerSecond, megabytesPerSecond,
        static_cast<unsigned long long>(tally.lost), static_cast<unsigned long long>(traced),
        static_cast<unsigned long long>(tally.lines), static_cast<unsigned long long>(tally.blocks),
        lineBytes);
    std::printf("  socket pair, same bytes: %.0f lines/s, %.1f MB/s; core / socket pair = %.2f\n",
                double(tally.lines) / pairSeconds, pairMegabytesPerSecond,
                megabytesPerSecond / pairMegabytesPerSecond);
}

// rate 0 floods; a rate paces each module, to show whether that rate arrives whole.
bool RunOnce(int modules, uint64_t rate, double seconds) {
    testsupport::NxbCore core;
    benchsupport::BareMonitor monitor;
    if (!core.Ok() || !monitor.Open()) {
        std::fprintf(stderr, "core_throughput: no core or no monitor: %s\n", core.Error().c_str());
        return false;
    }
    testsupport::ChildProcess demo({testsupport::kNxbDemoPath, "--modules", std::to_string(modules),
                                    "--rate", std::to_string(rate), "--seconds",
                                    std::to_string(seconds)});
    // Half a second more than the demo runs, for its start and for the last blocks.
    const benchsupport::Tally tally = monitor.Run(std::chrono::duration<double>(seconds + 0.5));
    monitor.Close();
    const std::string summary = demo.ReadAll();
    if (tally.lines == 0 || tally.activeSeconds <= 0) {
        std::fprintf(stderr, "core_throughput: no lines arrived\n");
        return false;
    }
    Print(modules, rate, tally, TracedLines(summary));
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
