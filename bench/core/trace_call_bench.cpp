// trace_call_bench [--rounds N]: what one nxb_trace call of a 60-byte line costs a module, from 1
// thread and from 4 threads tracing into the same module, beside a plain memcpy of the same line
// into a local buffer measured in the same run. The calls come in bursts that each thread's lane of
// the module's ring takes whole while a real nxbcored drains it into a bare monitor, so that the
// figure is the call's own cost and not the monitor's pace; between bursts the core gets time to
// drain. The first round runs on the module's fresh lanes, the later ones warm: the end prints the
// first round's cost beside the median of the later ones.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bare_monitor.h"
#include "nxb/nxb.h"
#include "nxb_fixture.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBurstCalls = 10000;  // a thread's: about 800 KB of lane, inside its 1 MiB
constexpr int kBurstsPerRound = 10;
// Long enough for the core to move a burst into its queue.
constexpr std::chrono::milliseconds kDrainPause{60};
const std::string kText(60, 't');

double NanosecondsPerCall(Clock::duration elapsed, size_t calls) {
    return std::chrono::duration<double, std::nano>(elapsed).count() / double(calls);
}

// The baseline: the line's bytes copied into a local buffer, as the cheapest way to keep them.
double MemcpyNanoseconds() {
    std::vector<char> buffer(kBurstCalls * (kText.size() + 1));
    const auto start = Clock::now();
    for (size_t i = 0; i < kBurstCalls; ++i) {
        char* at = buffer.data() + i * (kText.size() + 1);
        std::memcpy(at, kText.data(), kText.size());
        at[kText.size()] = '\0';
        asm volatile("" : : "r"(at) : "memory");  // the copy must really happen
    }
    return NanosecondsPerCall(Clock::now() - start, kBurstCalls);
}

// One burst of calls from each thread; nanoseconds per call as each thread sees it.
double TraceNanoseconds(nxb_module* module, int threads) {
    const size_t calls = kBurstCalls;
    std::vector<double> perThread(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const auto start = Clock::now();
            for (size_t i = 0; i < calls; ++i)
                nxb_trace(module, NXB_NO_CATEGORY, 1, kText.data(), kText.size());
            perThread[size_t(t)] = NanosecondsPerCall(Clock::now() - start, calls);
        });
    for (auto& w : workers) w.join();
    return benchsupport::SpreadOf(perThread).median;
}

struct Round {
    double memcpyNs = 0;
    double traceNs[2] = {};  // 1 thread, 4 threads
};

Round RunRound(nxb_module* module) {
    constexpr int kThreads[2] = {1, 4};
    std::vector<double> copies, traces[2];
    for (int burst = 0; burst < kBurstsPerRound; ++burst) {
        copies.push_back(MemcpyNanoseconds());
        for (int i = 0; i < 2; ++i) {
            traces[i].push_back(TraceNanoseconds(module, kThreads[i]));
            std::this_thread::sleep_for(kDrainPause);
        }
    }
    Round round;
    round.memcpyNs = benchsupport::SpreadOf(copies).median;
    for (int i = 0; i < 2; ++i) round.traceNs[i] = benchsupport::SpreadOf(traces[i]).median;
    return round;
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "trace_call_bench",
    "What one nxb_trace call of a 60-byte line costs a module, from 1 and from 4\n"
    "threads, beside a memcpy of the same line in the same run.",
    "trace_call_bench --rounds 5"};

int main(int argc, char** argv) {
    benchsupport::TraceBenchOptions options{.rounds = 3};
    if (auto status = benchsupport::ParseTraceBenchOptions(
            argc, argv, kProgram, {benchsupport::TraceBenchOption::kRounds}, &options))
        return *status;
    testsupport::NxbCore core;
    if (!core.Ok()) {
        std::fprintf(stderr, "trace_call_bench: no core: %s\n", core.Error().c_str());
        return 1;
    }
    benchsupport::BareMonitor monitor;
    if (!monitor.Open()) {
        std::fprintf(stderr, "trace_call_bench: the monitor could not register\n");
        return 1;
    }
    std::thread taker([&] {
        monitor.Run(std::chrono::duration<double>(options.rounds * 2 * kBurstsPerRound *
                                                  (kDrainPause.count() + 20) / 1000.0));
    });
    nxb_module_def definition{};
    definition.name = "bench";
    definition.description = "nxb_trace calls";
    nxb_module* module = nullptr;
    char error[256];
    if (nxb_register(&definition, &module, error, sizeof error) != NXB_OK) {
        std::fprintf(stderr, "trace_call_bench: %s\n", error);
        return 1;
    }
    std::vector<double> copies, traces[2], ratios[2];
    for (int r = 0; r < options.rounds; ++r) {
        const Round round = RunRound(module);
        std::printf(
            "round %d: memcpy of the line %.1f ns; nxb_trace 1 thread %.1f ns, "
            "4 threads %.1f ns a call\n",
            r + 1, round.memcpyNs, round.traceNs[0], round.traceNs[1]);
        copies.push_back(round.memcpyNs);
        for (int i = 0; i < 2; ++i) {
            traces[i].push_back(round.traceNs[i]);
            ratios[i].push_back(round.traceNs[i] / round.memcpyNs);
        }
    }
    nxb_unregister(module);
    taker.join();
    monitor.Close();
    std::printf("over %d rounds, min / median / max\n  memcpy of the line ns ", options.rounds);
    benchsupport::PrintSpread(1, copies);
    const char* const names[2] = {"1 thread", "4 threads, one module"};
    for (int i = 0; i < 2; ++i) {
        std::printf("\n  nxb_trace %s ns ", names[i]);
        benchsupport::PrintSpread(1, traces[i]);
        std::printf("\n  nxb_trace %s / memcpy ", names[i]);
        benchsupport::PrintSpread(1, ratios[i]);
        if (traces[i].size() < 2) continue;
        const double warm =
            benchsupport::SpreadOf(std::vector<double>(traces[i].begin() + 1, traces[i].end()))
                .median;
        std::printf(
            "\n  nxb_trace %s, first round %.1f ns, warm (median of the later rounds) "
            "%.1f ns: first / warm %.2f",
            names[i], traces[i][0], warm, traces[i][0] / warm);
    }
    std::printf("\n");
    return 0;
}
