// Trace lines per second from nxb-demo modules tracing as fast as they can, through nxbcored
// into korvix-console (logging off, then on), beside a bare monitor in the same run. The
// console's standard output goes to a pipe that only counts rows, the nearest thing to
// /dev/null that still tells what arrived; loss lines of the core are summed. A last run
// paces the modules at --paced-rate lines/s each (default 1000000) with logging off, to show
// whether that rate arrives whole.
//
// Each round prints the machine's load average as it starts and how long the console's
// idle-priority reader ran and stood ready without a processor, and the end prints each flow's
// median over the rounds with the rounds that fell below half of it: a run of 20 rounds shows
// whether the console's slow mode (a small part of the usual rate delivered) comes, and whether
// it comes with the load. With --hog N, N busy threads at normal priority run through the middle
// third of the rounds, and the end prints the console's median before, with and after them.
//
//   console_bench [--rounds N] [--seconds S] [--modules M] [--paced-rate R] [--hog N]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "bare_monitor.h"
#include "machine_load.h"
#include "nxb_fixture.h"
#include "processor_hog.h"
#include "spread.h"
#include "trace_bench_options.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options : benchsupport::TraceBenchOptions {
    uint64_t rate = 0;  // lines/s of each module in this run, 0 as fast as it can
};

struct Flow {
    uint64_t lines = 0;  // module rows that reached the monitor
    uint64_t lost = 0;   // lines the core reported lost
    double seconds = 0;
    benchsupport::ThreadSchedule reader;  // the console's reader thread, while it ran
    double LinesPerSecond() const { return double(lines) / seconds; }
};

// Counts the rows korvix-console prints: module rows apart, and the core's loss lines.
class RowCounter {
  public:
    void Feed(const char* data, size_t size) {
        partial_.append(data, size);
        size_t start = 0;
        for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
            CountLine(std::string_view(partial_).substr(start, end - start));
        partial_.erase(0, start);
    }
    uint64_t moduleRows = 0;
    uint64_t lost = 0;

  private:
    void CountLine(std::string_view line) {
        static constexpr std::string_view kLossEnd = " trace lines lost";
        if (line.ends_with(kLossEnd)) {
            // "\t\t\tNXB <time> <n> trace lines lost": NXB is no module, so the text is whole.
            std::string_view head = line.substr(0, line.size() - kLossEnd.size());
            lost +=
                std::strtoull(std::string(head.substr(head.rfind(' ') + 1)).c_str(), nullptr, 10);
            return;
        }
        size_t first = line.find('\t');
        size_t second = line.find('\t', first + 1);
        size_t third = line.find('\t', second + 1);
        if (third == std::string_view::npos) return;
        // Modules that register after the monitor's last rebuild show their lines whole in
        // "Text", so every row that is not the monitor's own counts.
        if (line.substr(second + 1, third - second - 1) != "Korvix") ++moduleRows;
    }
    std::string partial_;
};

// korvix-console with pipes on its standard input and output.
class Console {
  public:
    explicit Console(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Console() {
        if (stdin_ >= 0) close(stdin_);
        if (stdout_ >= 0) close(stdout_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Write(std::string_view text) { (void)!write(stdin_, text.data(), text.size()); }
    // Reads until the output has been quiet for `quiet` or has ended.
    void ReadUntilQuiet(RowCounter& counter, std::chrono::milliseconds quiet) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, int(quiet.count())) <= 0) return;
            ssize_t n = read(stdout_, buffer.data(), buffer.size());
            if (n <= 0) return;
            counter.Feed(buffer.data(), size_t(n));
        }
    }
    void ReadUntil(RowCounter& counter, Clock::time_point deadline) {
        while (Clock::now() < deadline) ReadUntilQuiet(counter, std::chrono::milliseconds(10));
    }
    int Finish() {
        close(stdin_);
        stdin_ = -1;
        RowCounter rest;
        ReadUntilQuiet(rest, std::chrono::seconds(10));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

testsupport::ChildProcess* StartDemo(const Options& o,
                                     std::unique_ptr<testsupport::ChildProcess>* slot) {
    *slot = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
        testsupport::kNxbDemoPath, "--modules", std::to_string(o.modules), "--rate",
        std::to_string(o.rate), "--seconds", std::to_string(o.seconds)});
    return slot->get();
}

bool RunConsole(const Options& o, const std::string& consolePath, const std::string& logFile,
                Flow* flow) {
    std::vector<std::string> args{consolePath};
    if (!logFile.empty()) args.insert(args.end(), {"--log-file", logFile});
    Console console(args);
    if (!console.Started()) return false;
    RowCounter counter;
    console.Write(logFile.empty() ? "\n" : ".log\n");
    console.ReadUntilQuiet(counter, std::chrono::milliseconds(300));
    counter = RowCounter();

    const pid_t reader = benchsupport::FindIdlePriorityThread(console.Pid());
    const benchsupport::ThreadSchedule readerBefore =
        benchsupport::ScheduleOf(reader, console.Pid());
    std::unique_ptr<testsupport::ChildProcess> demo;
    StartDemo(o, &demo);
    const auto start = Clock::now();
    console.ReadUntil(counter, start + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(o.seconds)));
    demo->Wait(std::chrono::seconds(30));
    // The last row came one quiet spell before the read ends.
    constexpr std::chrono::milliseconds kQuiet(300);
    console.ReadUntilQuiet(counter, kQuiet);
    flow->seconds = std::chrono::duration<double>(Clock::now() - start - kQuiet).count();
    flow->reader = benchsupport::ScheduleOf(reader, console.Pid()).Since(readerBefore);
    flow->lines = counter.moduleRows;
    flow->lost = counter.lost;
    if (!logFile.empty()) std::filesystem::remove(logFile);
    return console.Finish() == 0;
}

bool RunBare(const Options& o, Flow* flow) {
    benchsupport::BareMonitor monitor;
    if (!monitor.Open()) return false;
    std::unique_ptr<testsupport::ChildProcess> demo;
    StartDemo(o, &demo);
    benchsupport::Tally tally = monitor.Run(std::chrono::duration<double>(o.seconds + 0.3));
    monitor.Close();
    demo->Wait(std::chrono::seconds(30));
    flow->lines = tally.lines;
    flow->lost = tally.lost;
    flow->seconds = tally.seconds;
    return true;
}

void Print(const char* what, const Flow& f, double base) {
    std::printf("  %-24s %12.0f lines/s  %10" PRIu64 " lost  ratio %.3f\n", what,
                f.LinesPerSecond(), f.lost, f.LinesPerSecond() / base);
}

void PrintReader(const Flow& f) {
    std::printf("    reader (idle priority) ran %.0f ms, waited for a processor %.0f ms\n",
                f.reader.ranMs, f.reader.waitedMs);
}

struct Round {
    std::string load;  // as the round started
    int hogThreads = 0;
    Flow bare, off, on;
};

// The hog runs through the middle third of the rounds (numbered from 1).
bool HogRound(const Options& o, int number) {
    return o.hogThreads > 0 && number > o.rounds / 3 && number <= o.rounds - o.rounds / 3;
}

bool RunRound(const Options& o, const std::string& logFile, int number, Round* round) {
    round->hogThreads = HogRound(o, number) ? o.hogThreads : 0;
    benchsupport::ProcessorHog hog(round->hogThreads);
    round->load = benchsupport::LoadAverage();
    if (!RunBare(o, &round->bare)) return false;
    // Logging comes first in every other round, so that neither flow always meets the machine
    // as the one before it left it.
    const auto off = [&] { return RunConsole(o, KORVIX_CONSOLE_PATH, "", &round->off); };
    const auto on = [&] { return RunConsole(o, KORVIX_CONSOLE_PATH, logFile, &round->on); };
    return number % 2 == 1 ? off() && on() : on() && off();
}

void PrintRound(int number, int modules, const Round& round) {
    std::printf("round %d (%d module%s), load average %s", number, modules, modules == 1 ? "" : "s",
                round.load.c_str());
    if (round.hogThreads > 0) std::printf(", %d busy threads beside it", round.hogThreads);
    std::printf("\n");
    const double base = round.bare.LinesPerSecond();
    Print("bare monitor (base)", round.bare, base);
    Print("console, logging off", round.off, base);
    PrintReader(round.off);
    Print("console, logging on", round.on, base);
    PrintReader(round.on);
}

// One flow's lines/s over the rounds and the rounds below half its median, by number.
void PrintSlowRounds(const char* what, const std::vector<double>& linesPerSecond) {
    const double median = benchsupport::SpreadOf(linesPerSecond).median;
    std::vector<size_t> slow;
    for (size_t i = 0; i < linesPerSecond.size(); ++i)
        if (linesPerSecond[i] < median / 2) slow.push_back(i + 1);
    std::printf("  %-24s ", what);
    benchsupport::PrintSpread(0, linesPerSecond);
    std::printf(" lines/s; rounds below half the median: %zu", slow.size());
    if (!slow.empty()) std::printf(" (rounds");
    for (size_t number : slow) std::printf(" %zu", number);
    std::printf(slow.empty() ? "\n" : ")\n");
}

// The console's median with logging off before the hog, beside it and after it.
void PrintHogPhases(const std::vector<Round>& rounds) {
    std::vector<double> phases[3];
    int phase = 0;
    for (const Round& round : rounds) {
        if (phase == 0 && round.hogThreads > 0) phase = 1;
        if (phase == 1 && round.hogThreads == 0) phase = 2;
        phases[phase].push_back(round.off.LinesPerSecond());
    }
    std::printf(
        "console, logging off, median lines/s: before the busy threads %.0f, beside them "
        "%.0f, after them %.0f\n",
        benchsupport::SpreadOf(phases[0]).median, benchsupport::SpreadOf(phases[1]).median,
        benchsupport::SpreadOf(phases[2]).median);
}

// The flows of all rounds together, then each flow's spread and slow rounds.
void PrintSummary(const std::vector<Round>& rounds) {
    Flow bareAll, offAll, onAll;
    std::vector<double> bareRates, offRates, onRates;
    for (const Round& round : rounds) {
        for (auto [all, rates, one] : {std::tuple{&bareAll, &bareRates, &round.bare},
                                       {&offAll, &offRates, &round.off},
                                       {&onAll, &onRates, &round.on}}) {
            all->lines += one->lines;
            all->lost += one->lost;
            all->seconds += one->seconds;
            rates->push_back(one->LinesPerSecond());
        }
    }
    std::printf("all rounds\n");
    Print("bare monitor (base)", bareAll, bareAll.LinesPerSecond());
    Print("console, logging off", offAll, bareAll.LinesPerSecond());
    Print("console, logging on", onAll, bareAll.LinesPerSecond());
    std::printf("over %zu rounds, min / median / max\n", rounds.size());
    PrintSlowRounds("bare monitor (base)", bareRates);
    PrintSlowRounds("console, logging off", offRates);
    PrintSlowRounds("console, logging on", onRates);
    if (std::any_of(rounds.begin(), rounds.end(),
                    [](const Round& round) { return round.hogThreads > 0; }))
        PrintHogPhases(rounds);
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "console_bench",
    "Floods korvix-console (logging off, then on) from nxb-demo modules beside a bare\n"
    "monitor in the same run, with the load average of each round and the rounds below\n"
    "half the median; then one run paced at --paced-rate.",
    "console_bench --rounds 20 --seconds 1"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    Options options;
    options.pacedRate = 1000000;
    if (auto status = benchsupport::ParseTraceBenchOptions(
            argc, argv, kProgram, {kRounds, kSeconds, kModules, kPacedRate, kHog}, &options))
        return *status;
    setvbuf(stdout, nullptr, _IOLBF, 0);  // each round as it ends
    char runtime[] = "/tmp/korvix-bench-XXXXXX";
    if (mkdtemp(runtime) == nullptr) return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    testsupport::NxbCore core;
    if (!core.Ok()) {
        std::fprintf(stderr, "console_bench: no core: %s\n", core.Error().c_str());
        return 1;
    }
    const std::string logFile = std::string(runtime) + "/bench.nxb";
    std::vector<Round> rounds;
    for (int number = 1; number <= options.rounds; ++number) {
        if (!RunRound(options, logFile, number, &rounds.emplace_back())) {
            std::fprintf(stderr, "console_bench: a monitor failed\n");
            return 1;
        }
        PrintRound(number, options.modules, rounds.back());
    }
    PrintSummary(rounds);

    Options paced = options;
    paced.rate = options.pacedRate;
    Flow pacedFlow;
    if (!RunConsole(paced, KORVIX_CONSOLE_PATH, "", &pacedFlow)) return 1;
    std::printf("paced at %" PRIu64 " lines/s a module\n", paced.rate);
    Print("console, logging off", pacedFlow, double(paced.rate) * paced.modules);
    std::filesystem::remove_all(runtime);
    return 0;
}
