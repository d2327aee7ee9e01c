// A command line against 20 modules registered with the real core, over the real socket:
// its median latency beside the median of the same run's 62 bare request round trips (the
// requests of one registry rebuild, issued straight to the driver link). Also the cost of
// IsModuleName, which the trace view asks for every trace line, beside a plain
// case-sensitive search of the same names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/run_command_line.h"
#include "registered_modules.h"

namespace {

using benchsupport::Median;
using benchsupport::Microseconds;
using benchsupport::ModuleName;

constexpr int kModules = 20;

benchsupport::RegisteredModules* g_world = nullptr;

// One level change per line, alternating, so the module always reports exactly one change.
void BM_CommandLineBesideBareRoundTrips(benchmark::State& state) {
    if (g_world == nullptr || !g_world->Error().empty()) {
        state.SkipWithError(g_world ? g_world->Error().c_str() : "no world");
        return;
    }
    testsupport::ChildProcess& module = *g_world->modules[7];
    std::vector<double> commandSamples;
    std::vector<double> bareSamples;
    int level = 4;
    for (auto _ : state) {
        const std::string line = "m07 c1 " + std::to_string(level);
        level = level == 4 ? 5 : 4;
        const double command = Microseconds([&] {
            commands::RunCommandLine(*g_world->interpreter, line);
            g_world->loop.RunPending();
        });
        const double bare = Microseconds([] { g_world->BareRebuildRequests(); });
        state.SetIterationTime(command / 1e6);
        commandSamples.push_back(command);
        bareSamples.push_back(bare);
        state.PauseTiming();
        if (!module.ReadLine()) state.SkipWithError("the module did not report the change");
        state.ResumeTiming();
    }
    const double commandMedian = Median(commandSamples);
    const double bareMedian = Median(bareSamples);
    state.counters["command_median_us"] = commandMedian;
    state.counters["bare62_median_us"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? commandMedian / bareMedian : 0;
}
BENCHMARK(BM_CommandLineBesideBareRoundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// Trace words as they start trace lines: registered names in several cases, and misses.
const std::vector<std::string>& TraceWords() {
    static const std::vector<std::string> words = {"m07",    "M13", "m19", "NXB", "m00",
                                                   "Korvix", "m2",  "x",   "M05", "trace"};
    return words;
}

size_t CountRegistered(int rounds) {
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& word : TraceWords()) {
            found += g_world->interpreter->IsModuleName(word);
        }
    }
    return found;
}

// Baseline: a case-sensitive search of the same words among the 20 names as typed.
size_t CountPlainMatches(const std::vector<std::string>& names, int rounds) {
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& word : TraceWords()) {
            found += std::find(names.begin(), names.end(), word) != names.end();
        }
    }
    return found;
}

void BM_IsModuleNameBesidePlainSearch(benchmark::State& state) {
    if (g_world == nullptr || !g_world->Error().empty()) {
        state.SkipWithError("no world");
        return;
    }
    constexpr int kRounds = 1000;
    const double words = double(kRounds * TraceWords().size());
    std::vector<std::string> names;
    for (int i = 0; i < kModules; ++i) names.push_back(ModuleName(i));
    std::vector<double> lookupSamples;
    std::vector<double> plainSamples;
    size_t found = 0;
    for (auto _ : state) {
        const double lookup = Microseconds([&] { found += CountRegistered(kRounds); });
        const double plain = Microseconds([&] { found += CountPlainMatches(names, kRounds); });
        state.SetIterationTime(lookup / 1e6);
        lookupSamples.push_back(lookup * 1000 / words);
        plainSamples.push_back(plain * 1000 / words);
    }
    benchmark::DoNotOptimize(found);
    const double lookupMedian = Median(lookupSamples);
    const double plainMedian = Median(plainSamples);
    state.counters["lookup_ns_per_word"] = lookupMedian;
    state.counters["plain_search_ns_per_word"] = plainMedian;
    state.counters["ratio"] = plainMedian > 0 ? lookupMedian / plainMedian : 0;
}
BENCHMARK(BM_IsModuleNameBesidePlainSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        benchsupport::RegisteredModules world({.modules = kModules, .categories = 3, .actions = 2});
        g_world = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_world = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
