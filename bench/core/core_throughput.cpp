// core_throughput [--rounds N] [--seconds S]: floods the core from `nxb-demo --rate 0` (1, 4 and 16
// modules of one thread, and one module of 4, 16 and 32 threads) into a bare monitor that takes
// halves as fast as it can, each in the dropping mode and with `nxbcored --overflow block` in the
// same round, and prints lines/s delivered, their ratio drop / block, lines lost and whether
// traced = delivered + reported lost, beside the same bytes sent in the same run through a pipe
// written in 4 KiB pieces and read with memchr, the cheapest way to move lines between processes,
// and through a UNIX socket pair. It prints how long the core ran and how long it stood ready
// without a processor, and the core's processor time per line delivered.
//
// The demo runs in a session of its own, as a traced program started anywhere but in the
// monitor's terminal does: Linux shares the processors between sessions first, and threads that
// flood without ever waiting take their whole session's share, so a core and a monitor in the
// flood's session get next to none. One more pair of runs keeps the demo in this session to
// show that. Each figure is printed for every round and as min / median / max over the rounds.
// A last run paces one module at 2 million lines/s, the rate that must arrive with nothing lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bare_monitor.h"
#include "machine_load.h"
#include "nxb_fixture.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines of lineBytes, NUL included, filling about pieceBytes.
std::vector<char> LinePiece(size_t pieceBytes, size_t lineBytes) {
    std::vector<char> chunk(std::max<size_t>(1, pieceBytes / lineBytes) * lineBytes);
    for (size_t i = 0; i < chunk.size(); i += lineBytes) {
        std::memset(chunk.data() + i, 'x', lineBytes - 1);
        chunk[i + lineBytes - 1] = '\0';
    }
    return chunk;
}

// Writes bytes into fd in pieces of chunk, then closes it.
void WriteAll(int fd, const std::vector<char>& chunk, uint64_t bytes) {
    for (uint64_t sent = 0; sent < bytes;) {
        const size_t n = size_t(std::min<uint64_t>(chunk.size(), bytes - sent));
        const ssize_t w = write(fd, chunk.data(), n);
        if (w <= 0) break;
        sent += uint64_t(w);
    }
    close(fd);
}

// The same bytes through a pipe: a writer in 4 KiB pieces, a reader that finds the line ends
// with memchr.
double PipeSeconds(uint64_t bytes, size_t lineBytes) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return 0;
    const std::vector<char> chunk = LinePiece(4096, lineBytes);
    uint64_t counted = 0;
    const auto start = Clock::now();
    std::thread reader([&] {
        std::vector<char> in(65536);
        ssize_t n;
        while ((n = read(pipeEnds[0], in.data(), in.size())) > 0) {
            const char* at = in.data();
            const char* const end = at + n;
            while ((at = static_cast<const char*>(std::memchr(at, '\0', size_t(end - at))))) {
                ++counted;
                ++at;
            }
        }
    });
    WriteAll(pipeEnds[1], chunk, bytes);
    reader.join();
    close(pipeEnds[0]);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (counted == 0) std::fprintf(stderr, "the pipe carried no lines\n");
    return seconds;
}

// The same bytes through a socket pair: a writer in 64 KiB writes, a reader that counts lines.
double SocketPairSeconds(uint64_t bytes, size_t lineBytes) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    const std::vector<char> chunk = LinePiece(65536, lineBytes);
    uint64_t counted = 0;
    const auto start = Clock::now();
    std::thread reader([&] {
        std::vector<char> in(65536);
        ssize_t n;
        while ((n = read(pair[1], in.data(), in.size())) > 0)
            for (ssize_t i = 0; i < n; ++i) counted += in[size_t(i)] == '\0';
    });
    WriteAll(pair[0], chunk, bytes);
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

struct Run {
    const char* what;
    int modules;
    int threads;             // of each module
    bool ownSession = true;  // the demo in a session of its own
};

struct Figures {
    double linesPerSecond = 0;
    double pairLinesPerSecond = 0;
    double pipeLinesPerSecond = 0;
    double lostShare = 0;  // of the lines traced
};

// The core's time on a processor and ready without one while the monitor took lines.
struct CoreTime {
    benchsupport::ThreadSchedule schedule;
    double seconds = 0;
};

Figures Print(const char* mode, uint64_t rate, const benchsupport::Tally& tally, uint64_t traced,
              const CoreTime& core) {
    const double linesPerSecond = double(tally.lines) / tally.activeSeconds;
    const double megabytesPerSecond = double(tally.bytes) / tally.activeSeconds / 1e6;
    const size_t lineBytes = size_t(tally.bytes / tally.lines);
    const double pairSeconds = SocketPairSeconds(tally.bytes, lineBytes);
    const double pairLinesPerSecond = double(tally.lines) / pairSeconds;
    const double pipeLinesPerSecond = double(tally.lines) / PipeSeconds(tally.bytes, lineBytes);
    if (rate > 0)
        std::printf("  paced at %llu lines/s a module, ", static_cast<unsigned long long>(rate));
    std::printf(
        "  %s: %.0f lines/s, %.1f MB/s, %llu lines lost (traced %llu, received %llu in %llu "
        "blocks, %zu bytes a line; traced - received - lost = %lld)\n",
        mode, linesPerSecond, megabytesPerSecond, static_cast<unsigned long long>(tally.lost),
        static_cast<unsigned long long>(traced), static_cast<unsigned long long>(tally.lines),
        static_cast<unsigned long long>(tally.blocks), lineBytes,
        static_cast<long long>(traced - tally.lines - tally.lost));
    std::printf(
        "    core ran %.0f%% of the time, stood ready without a processor %.0f%%, "
        "%.0f ns of its processor time a line\n",
        core.schedule.ranMs / core.seconds / 10, core.schedule.waitedMs / core.seconds / 10,
        core.schedule.ranMs * 1e6 / double(std::max<uint64_t>(tally.lines, 1)));
    std::printf("    pipe, same bytes: %.0f lines/s; core / pipe = %.2f\n", pipeLinesPerSecond,
                linesPerSecond / pipeLinesPerSecond);
    std::printf("    socket pair, same bytes: %.0f lines/s; core / socket pair = %.2f\n",
                pairLinesPerSecond, linesPerSecond / pairLinesPerSecond);
    return {linesPerSecond, pairLinesPerSecond, pipeLinesPerSecond,
            traced > 0 ? double(tally.lost) / double(traced) : 0};
}

std::vector<std::string> DemoCommand(const Run& run, uint64_t rate, double seconds) {
    std::vector<std::string> command = {
        testsupport::kNxbDemoPath,   "--modules", std::to_string(run.modules), "--threads",
        std::to_string(run.threads), "--rate",    std::to_string(rate),        "--seconds",
        std::to_string(seconds)};
    if (run.ownSession) command.insert(command.begin(), {"/usr/bin/setsid", "--wait"});
    return command;
}

// rate 0 floods; a rate paces each module, to show whether that rate arrives whole.
bool RunOnce(const Run& run, bool block, uint64_t rate, double seconds, Figures* figures) {
    testsupport::NxbCoreOptions options;
    if (block) options.arguments = {"--overflow", "block"};
    testsupport::NxbCore core(options);
    benchsupport::BareMonitor monitor;
    const char* mode = block ? "--overflow block" : "drop";
    if (!core.Ok() || !monitor.Open()) {
        std::fprintf(stderr, "core_throughput: %s, %s: no core or no monitor: %s\n", run.what, mode,
                     core.Error().c_str());
        return false;
    }
    testsupport::ChildProcess demo(DemoCommand(run, rate, seconds));
    const benchsupport::ThreadSchedule before = benchsupport::ScheduleOf(core.Pid(), core.Pid());
    const auto start = Clock::now();
    // Half a second more than the demo runs, for its start and for the last blocks.
    const benchsupport::Tally tally = monitor.Run(std::chrono::duration<double>(seconds + 0.5));
    const CoreTime coreTime{benchsupport::ScheduleOf(core.Pid(), core.Pid()).Since(before),
                            std::chrono::duration<double>(Clock::now() - start).count()};
    monitor.Close();
    const std::string summary = demo.ReadAll();
    if (tally.lines == 0 || tally.activeSeconds <= 0) {
        std::fprintf(stderr, "core_throughput: %s, %s: no lines arrived\n", run.what, mode);
        return false;
    }
    *figures = Print(mode, rate, tally, TracedLines(summary), coreTime);
    return true;
}

void PrintLoad() {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.1f %.1f %.1f\n", load[0], load[1], load[2]);
}

// Both modes of one run over the rounds.
struct Both {
    std::vector<Figures> drop, block;
};

void PrintMode(const char* mode, const std::vector<Figures>& figures) {
    std::vector<double> lines, pipe, pipeRatio, pair, ratio, lost;
    for (const Figures& f : figures) {
        lines.push_back(f.linesPerSecond / 1e6);
        pipe.push_back(f.pipeLinesPerSecond / 1e6);
        pipeRatio.push_back(f.linesPerSecond / f.pipeLinesPerSecond);
        pair.push_back(f.pairLinesPerSecond / 1e6);
        ratio.push_back(f.linesPerSecond / f.pairLinesPerSecond);
        lost.push_back(f.lostShare * 100);
    }
    std::printf("  %s (%zu rounds): core M lines/s ", mode, figures.size());
    benchsupport::PrintSpread(2, lines);
    std::printf("; pipe M lines/s ");
    benchsupport::PrintSpread(2, pipe);
    std::printf("; core / pipe ");
    benchsupport::PrintSpread(3, pipeRatio);
    std::printf("\n    socket pair M lines/s ");
    benchsupport::PrintSpread(2, pair);
    std::printf("; core / socket pair ");
    benchsupport::PrintSpread(3, ratio);
    std::printf("; lost %% of traced ");
    benchsupport::PrintSpread(3, lost);
    std::printf("\n");
}

void PrintBoth(const Run& run, const Both& both) {
    std::printf("%s:\n", run.what);
    PrintMode("drop", both.drop);
    PrintMode("--overflow block", both.block);
    std::vector<double> ratio;
    for (size_t i = 0; i < std::min(both.drop.size(), both.block.size()); ++i)
        ratio.push_back(both.drop[i].linesPerSecond / both.block[i].linesPerSecond);
    std::printf("  delivered drop / block, per round in the same round: ");
    benchsupport::PrintSpread(3, ratio);
    std::printf("\n");
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "core_throughput",
    "Floods the core from 1, 4 and 16 nxb-demo modules and from one module of 4, 16 and\n"
    "32 threads into a bare monitor, in the dropping and the blocking mode, beside the\n"
    "same bytes through a pipe and through a UNIX socket pair in the same run.",
    "core_throughput --rounds 5 --seconds 2"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    benchsupport::TraceBenchOptions options{.rounds = 3, .seconds = 3};
    if (auto status = benchsupport::ParseTraceBenchOptions(argc, argv, kProgram,
                                                           {kRounds, kSeconds}, &options))
        return *status;
    signal(SIGPIPE, SIG_IGN);
    const Run runs[] = {{"1 module", 1, 1},
                        {"4 modules", 4, 1},
                        {"16 modules", 16, 1},
                        {"1 module of 4 threads", 1, 4},
                        {"1 module of 16 threads", 1, 16},
                        {"1 module of 32 threads", 1, 32},
                        {"4 modules, the demo in the monitor's session", 4, 1, false}};
    Both figures[std::size(runs)];
    PrintLoad();
    for (int round = 0; round < options.rounds; ++round) {
        std::printf("round %d\n", round + 1);
        for (size_t i = 0; i < std::size(runs); ++i) {
            std::printf("%s\n", runs[i].what);
            Figures f;
            if (RunOnce(runs[i], false, 0, options.seconds, &f)) figures[i].drop.push_back(f);
            if (RunOnce(runs[i], true, 0, options.seconds, &f)) figures[i].block.push_back(f);
        }
    }
    std::printf("over %d rounds, min / median / max\n", options.rounds);
    for (size_t i = 0; i < std::size(runs); ++i) PrintBoth(runs[i], figures[i]);
    std::printf("1 module\n");
    Figures paced;
    const bool ok = RunOnce(runs[0], false, 2000000, options.seconds, &paced);
    PrintLoad();
    return ok ? 0 : 1;
}
