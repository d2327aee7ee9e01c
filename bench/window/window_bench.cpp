// The desktop window under a flood of trace lines, beside korvix-console under the same flood
// in the same run. nxb-demo modules trace at a fixed rate into a core in a temporary NXB
// directory; the window (KorvixApp on the offscreen platform, the list capped at 99999 rows,
// Scrolling on) runs in a process of its own per round, then korvix-console, then a bare
// monitor that only counts (what the core can hand over at all), each on a core of its own so
// that nothing of one run reaches the next; the window runs a second time
// with its find bar open and a text to find. Each round prints the UI
// thread's timer lateness and the latency of letters typed into the Input panel's command edit
// box beside the idle window's, how long the list's publications took, the CPU time used, the
// lines shown and lost and the delivered rate beside the console's, and the window's peak RSS
// beside the console's and beside its limit (twice the row texts kept plus the empty window's
// RSS). A second window in each round shows, through its filter bar, only the 1% of the lines
// whose number ends in 00; its figures are printed beside the unfiltered window's of the same
// round. The end prints min/median/max over the rounds.
//
//   window_bench [--rounds N] [--seconds S] [--modules M] [--paced-rate R]
//
// Defaults: 3 rounds, 4 modules at 250000 lines/s each (1M lines/s together) for 10 s.
// Settings and runtime folders are temporary, so a user's settings and a running korvix stay
// untouched.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bare_monitor.h"
#include "console_round.h"
#include "process_status.h"
#include "window_round.h"

namespace windowbench {
namespace {

struct Round {
    std::string loadBefore;
    std::string loadAfter;
    WindowFigures window;
    WindowFigures found;     // the window with its find bar open
    WindowFigures filtered;  // the same flood, the list filtered to 1% of the lines
    FloodResult console;
    benchsupport::Tally bare;  // the same flood taken by a monitor that only counts
    double blockFillMs = 0;    // see BlockFillMs
};

// One printed figure: the window's value, its baseline in the same round, and the goal.
struct Figure {
    const char* name;
    std::function<double(const Round&)> window;
    const char* baseName;
    std::function<double(const Round&)> base;  // null: no baseline
    const char* goal;
    std::function<bool(const Round&)> met;  // null: no goal
};

constexpr double kMegabyte = 1e6;

double Megabytes(uint64_t bytes) {
    return double(bytes) / kMegabyte;
}

double Unaccounted(const FloodResult& flow) {
    return double(flow.traced) - double(flow.lines) - double(flow.lost);
}

// How long the modules take to trace as many lines as the window's blocks held on average:
// the longest a block's cycle may take without the core losing lines.
double BlockFillMs(const WindowFigures& window, const FloodOptions& options) {
    if (window.blocks == 0) return 0;
    const double linesPerBlock = double(window.flow.lines) / double(window.blocks);
    return 1000 * linesPerBlock / (double(options.pacedRate) * options.modules);
}

double RssLimit(const Round& r) {
    return 2 * double(r.window.rowTextBytes) + double(r.window.emptyRss);
}

std::vector<Figure> Figures() {
    return {
        {"timer lateness p50 (ms)", [](const Round& r) { return r.window.flood.p50; },
         "idle window", [](const Round& r) { return r.window.idle.p50; }, "", nullptr},
        {"timer lateness p99 (ms)", [](const Round& r) { return r.window.flood.p99; },
         "idle window", [](const Round& r) { return r.window.idle.p99; }, "< 50",
         [](const Round& r) { return r.window.flood.p99 < 50; }},
        {"timer lateness max (ms)", [](const Round& r) { return r.window.flood.max; },
         "idle window", [](const Round& r) { return r.window.idle.max; }, "", nullptr},
        {"key latency p50 (ms)", [](const Round& r) { return r.window.floodKeys.p50; },
         "idle window", [](const Round& r) { return r.window.idleKeys.p50; }, "", nullptr},
        {"key latency p99 (ms)", [](const Round& r) { return r.window.floodKeys.p99; },
         "idle window", [](const Round& r) { return r.window.idleKeys.p99; }, "< 50",
         [](const Round& r) { return r.window.floodKeys.p99 < 50; }},
        {"keys typed", [](const Round& r) { return double(r.window.floodKeys.samples); },
         "idle window", [](const Round& r) { return double(r.window.idleKeys.samples); }, "",
         nullptr},
        {"publication p50 (ms)", [](const Round& r) { return r.window.publications.p50; }, "",
         nullptr, "", nullptr},
        {"publication max (ms)", [](const Round& r) { return r.window.publications.max; }, "",
         nullptr, "", nullptr},
        {"block cycle p50 (ms)", [](const Round& r) { return r.window.blockCycles.p50; },
         "block fills", [](const Round& r) { return r.blockFillMs; }, "", nullptr},
        {"block cycle p99 (ms)", [](const Round& r) { return r.window.blockCycles.p99; },
         "block fills", [](const Round& r) { return r.blockFillMs; }, "", nullptr},
        {"trace blocks", [](const Round& r) { return double(r.window.blocks); }, "", nullptr, "",
         nullptr},
        {"CPU, all threads (s)", [](const Round& r) { return r.window.flow.cpuSeconds; }, "console",
         [](const Round& r) { return r.console.cpuSeconds; }, "", nullptr},
        {"CPU, UI thread (s)", [](const Round& r) { return r.window.flow.uiCpuSeconds; }, "console",
         [](const Round& r) { return r.console.uiCpuSeconds; }, "", nullptr},
        {"lines traced by modules", [](const Round& r) { return double(r.window.flow.traced); },
         "console run", [](const Round& r) { return double(r.console.traced); }, "", nullptr},
        {"lines delivered", [](const Round& r) { return double(r.window.flow.lines); }, "console",
         [](const Round& r) { return double(r.console.lines); }, "", nullptr},
        // What an earlier run left in the core; every run has a core of its own.
        {"lines before the flood", [](const Round& r) { return double(r.window.flow.before); },
         "console", [](const Round& r) { return double(r.console.before); }, "0",
         [](const Round& r) { return r.window.flow.before == 0 && r.console.before == 0; }},
        // Lines neither shown nor reported lost: what the tally missed, 0 when it closes.
        {"traced - delivered - lost", [](const Round& r) { return Unaccounted(r.window.flow); },
         "console", [](const Round& r) { return Unaccounted(r.console); }, "", nullptr},
        {"delivered lines/s", [](const Round& r) { return r.window.flow.LinesPerSecond(); },
         "console", [](const Round& r) { return r.console.LinesPerSecond(); }, ">= 0.90 x console",
         [](const Round& r) {
             return r.window.flow.LinesPerSecond() >= 0.9 * r.console.LinesPerSecond();
         }},
        {"find bar open: lines/s", [](const Round& r) { return r.found.flow.LinesPerSecond(); },
         "window", [](const Round& r) { return r.window.flow.LinesPerSecond(); },
         ">= 0.90 x window",
         [](const Round& r) {
             return r.found.flow.LinesPerSecond() >= 0.9 * r.window.flow.LinesPerSecond();
         }},
        {"find bar open: p99 (ms)", [](const Round& r) { return r.found.flood.p99; }, "window",
         [](const Round& r) { return r.window.flood.p99; }, "< 50",
         [](const Round& r) { return r.found.flood.p99 < 50; }},
        {"lines lost (core)", [](const Round& r) { return double(r.window.flow.lost); }, "console",
         [](const Round& r) { return double(r.console.lost); }, "0",
         [](const Round& r) { return r.window.flow.lost == 0; }},
        {"peak RSS (MB)", [](const Round& r) { return Megabytes(r.window.flow.peakRss); },
         "console", [](const Round& r) { return Megabytes(r.console.peakRss); }, "< RSS limit",
         [](const Round& r) { return double(r.window.flow.peakRss) < RssLimit(r); }},
        {"RSS limit (MB)", [](const Round& r) { return RssLimit(r) / kMegabyte; }, "", nullptr,
         "2 x texts + empty", nullptr},
        {"empty window RSS (MB)", [](const Round& r) { return Megabytes(r.window.emptyRss); }, "",
         nullptr, "", nullptr},
        {"RSS after the flood (MB)", [](const Round& r) { return Megabytes(r.window.endRss); }, "",
         nullptr, "", nullptr},
        {"row texts kept (MB)", [](const Round& r) { return Megabytes(r.window.rowTextBytes); }, "",
         nullptr, "", nullptr},
        {"rows in the list", [](const Round& r) { return double(r.window.rows); }, "", nullptr, "",
         nullptr},
        {"1% filter: lines/s", [](const Round& r) { return r.filtered.flow.LinesPerSecond(); },
         "unfiltered", [](const Round& r) { return r.window.flow.LinesPerSecond(); },
         ">= 0.90 x window",
         [](const Round& r) {
             return r.filtered.flow.LinesPerSecond() >= 0.9 * r.window.flow.LinesPerSecond();
         }},
        {"1% filter: lateness p99", [](const Round& r) { return r.filtered.flood.p99; },
         "unfiltered", [](const Round& r) { return r.window.flood.p99; }, "< 50",
         [](const Round& r) { return r.filtered.flood.p99 < 50; }},
        {"1% filter: key p99 (ms)", [](const Round& r) { return r.filtered.floodKeys.p99; },
         "unfiltered", [](const Round& r) { return r.window.floodKeys.p99; }, "", nullptr},
        {"1% filter: lines lost", [](const Round& r) { return double(r.filtered.flow.lost); },
         "unfiltered", [](const Round& r) { return double(r.window.flow.lost); }, "", nullptr},
        {"1% filter: CPU, UI (s)", [](const Round& r) { return r.filtered.flow.uiCpuSeconds; },
         "unfiltered", [](const Round& r) { return r.window.flow.uiCpuSeconds; }, "", nullptr},
        {"1% filter: peak RSS (MB)",
         [](const Round& r) { return Megabytes(r.filtered.flow.peakRss); }, "unfiltered",
         [](const Round& r) { return Megabytes(r.window.flow.peakRss); }, "", nullptr},
        {"1% filter: rows shown", [](const Round& r) { return double(r.filtered.shownRows); },
         "rows in list", [](const Round& r) { return double(r.filtered.rows); }, "", nullptr},
    };
}

void PrintHeader() {
    std::printf("  %-26s %14s %14s  %-14s %-20s %s\n", "figure", "window", "baseline", "(of)",
                "goal", "met");
}

void PrintRound(int number, const Round& round) {
    std::printf("round %d  load average %s at the start, %s at the end\n", number,
                round.loadBefore.c_str(), round.loadAfter.c_str());
    PrintHeader();
    for (const Figure& f : Figures()) {
        std::printf("  %-26s %14.2f ", f.name, f.window(round));
        if (f.base) {
            std::printf("%14.2f  %-14s ", f.base(round), f.baseName);
        } else {
            std::printf("%14s  %-14s ", "", "");
        }
        std::printf("%-20s %s\n", f.goal, f.met ? (f.met(round) ? "yes" : "NO") : "");
    }
    std::printf("  bare monitor, same flood: %.0f lines/s, %" PRIu64
                " lost (what the core hands a monitor that only counts)\n",
                round.bare.LinesPerSecond(), round.bare.lost);
    std::fflush(stdout);
}

// "min / median / max" of the values.
std::string Spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.2f / %.2f / %.2f", values.front(),
                  values[values.size() / 2], values.back());
    return text;
}

std::vector<double> Values(const std::vector<Round>& rounds,
                           const std::function<double(const Round&)>& value) {
    std::vector<double> values;
    for (const Round& round : rounds) values.push_back(value(round));
    return values;
}

void PrintSummary(const std::vector<Round>& rounds) {
    std::printf("all %zu rounds: min / median / max\n", rounds.size());
    for (const Round& round : rounds)
        std::printf("  load average %s .. %s\n", round.loadBefore.c_str(), round.loadAfter.c_str());
    for (const Figure& f : Figures()) {
        std::printf("  %-26s window %-36s", f.name, Spread(Values(rounds, f.window)).c_str());
        if (f.base) std::printf(" %s %-36s", f.baseName, Spread(Values(rounds, f.base)).c_str());
        if (f.met) {
            const auto met = std::count_if(rounds.begin(), rounds.end(), f.met);
            std::printf(" goal %s met in %td of %zu", f.goal, met, rounds.size());
        }
        std::printf("\n");
    }
    std::printf(
        "  %-26s lines/s %s, lost %s\n", "bare monitor",
        Spread(Values(rounds, [](const Round& r) { return r.bare.LinesPerSecond(); })).c_str(),
        Spread(Values(rounds, [](const Round& r) { return double(r.bare.lost); })).c_str());
}

// Settings and runtime folders of the bench's own under one temporary folder.
std::string IsolateUserFolders() {
    char root[] = "/tmp/korvix-window-bench-XXXXXX";
    if (mkdtemp(root) == nullptr) return {};
    const std::string config = std::string(root) + "/config";
    const std::string runtime = std::string(root) + "/runtime";
    std::filesystem::create_directory(config);
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return root;
}

std::optional<benchsupport::Tally> RunBareMonitor(const FloodOptions& options) {
    benchsupport::BareMonitor monitor;
    if (!monitor.Open()) return std::nullopt;
    DemoFlood demo(options);
    const benchsupport::Tally tally =
        monitor.Run(std::chrono::duration<double>(options.seconds + 0.3));
    monitor.Close();
    if (!demo.Started() || demo.TracedLines() == 0) return std::nullopt;
    return tally;
}

// Runs one monitor's flood on a core of its own: lines a monitor left in the core, and losses
// the core had not yet told it, would otherwise go to the next monitor and count in its run.
template <typename Run>
auto OnOwnCore(Run run) -> decltype(run()) {
    testsupport::NxbCore core;
    if (!core.Ok()) {
        std::fprintf(stderr, "window_bench: no core: %s\n", core.Error().c_str());
        return std::nullopt;
    }
    return run();
}

std::optional<Round> RunRound(const FloodOptions& options) {
    Round round;
    round.loadBefore = LoadAverage();
    const auto window = OnOwnCore([&] { return RunWindowRound(options, ListState::Plain); });
    if (!window) return std::nullopt;
    const auto found = OnOwnCore([&] { return RunWindowRound(options, ListState::FindBarOpen); });
    if (!found) return std::nullopt;
    const auto filtered =
        OnOwnCore([&] { return RunWindowRound(options, ListState::FilteredOnePercent); });
    if (!filtered) return std::nullopt;
    const auto console = OnOwnCore([&] { return RunConsoleRound(options); });
    if (!console) return std::nullopt;
    const auto bare = OnOwnCore([&] { return RunBareMonitor(options); });
    if (!bare) return std::nullopt;
    round.loadAfter = LoadAverage();
    round.window = *window;
    round.found = *found;
    round.filtered = *filtered;
    round.console = *console;
    round.bare = *bare;
    round.blockFillMs = BlockFillMs(*window, options);
    return round;
}

int RunBench(const FloodOptions& options) {
    std::printf("%d modules at %lu lines/s each for %.1f s, list cap %d, %ld processors\n",
                options.modules, static_cast<unsigned long>(options.pacedRate), options.seconds,
                kListCap, sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<Round> rounds;
    for (int number = 1; number <= options.rounds; ++number) {
        std::optional<Round> round = RunRound(options);
        if (!round) {
            std::fprintf(stderr, "window_bench: round %d failed\n", number);
            return 1;
        }
        PrintRound(number, *round);
        rounds.push_back(*round);
    }
    if (!rounds.empty()) PrintSummary(rounds);
    return 0;
}

}  // namespace
}  // namespace windowbench

// What --help tells.
constexpr cli::ProgramText kProgram{
    "window_bench",
    "Floods the desktop window (offscreen) and korvix-console with nxb-demo modules and\n"
    "prints each figure beside its baseline of the same round, then min/median/max.",
    "window_bench --rounds 5 --seconds 5"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    windowbench::FloodOptions options{
        .rounds = 3, .seconds = 10, .modules = 4, .pacedRate = 250000};
    if (auto status = benchsupport::ParseTraceBenchOptions(
            argc, argv, kProgram, {kRounds, kSeconds, kModules, kPacedRate}, &options))
        return *status;
    const std::string root = windowbench::IsolateUserFolders();
    if (root.empty()) return 1;
    const int status = windowbench::RunBench(options);
    std::filesystem::remove_all(root);
    return status;
}
