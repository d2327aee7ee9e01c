// Trace throughput from nxbcored to the monitor while nxb-demo modules trace as fast as they
// can. The link (reader thread at idle priority, the block courier, the loop's thread, a view
// that only counts lines) is measured beside a bare monitor that takes the halves on its own
// thread with raw device calls and counts the same lines. Rounds alternate between the two.
//
// Each round prints the load average as it starts, the link's rate beside the bare monitor's,
// and how long the idle-priority reader ran and how long it stood ready without a processor, so
// that a slow round shows whether the reader lost the processor to other work, beside the
// processors that stood idle meanwhile, and how full the halves came, which tells whether the
// monitor or the modules set the pace. The end prints the spread of the ratios and the rounds
// below 0.9, of all rounds, of those in which the machine had a processor to spare and of those
// in which both monitors set the pace, then every round's ratio in sorted order, naming the rounds
// in which a monitor's thread stood ready without a processor for a noticeable part of its run:
// there the machine's other work, not the link, set the ratio. With --hog N, N busy threads at
// normal priority run beside both monitors through the middle third of the rounds, to show how the
// idle-priority reader fares when other work wants every processor, and that it recovers once that
// work ends.
//
//   driverlink_bench [--rounds N] [--seconds S] [--modules M] [--hog N]
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bare_monitor.h"
#include "base/event.h"
#include "base/shared_memory.h"
#include "driverlink/nt_link.h"
#include "driverlink/trace_block_courier.h"
#include "machine_load.h"
#include "nxb_fixture.h"
#include "platform/device.h"
#include "platform/queue_message_loop.h"
#include "processor_hog.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using benchsupport::BareMonitor;
using benchsupport::Tally;
using benchsupport::ThreadSchedule;
using Clock = std::chrono::steady_clock;

// The trace view of the measurement: counts lines, nothing more.
class CountingView : public driverlink::TraceBlockTarget {
  public:
    void TakeTraceBlock(char* block) override { tally.Count(block); }
    Tally tally;
};

// The link's run: what the view counted, and the reader's and the loop thread's share of the
// processors.
struct LinkRun {
    Tally tally;
    ThreadSchedule reader;
    ThreadSchedule loop;
    double idleProcessors = 0;
};

bool RunLink(std::chrono::duration<double> length, LinkRun* result) {
    platform::QueueMessageLoop loop;
    CountingView view;
    driverlink::TraceBlockCourier courier(loop, view);
    courier.ViewReady() = 1;
    courier.Release();
    driverlink::NtLink link;
    const bool opened = link.Open([&](char* block) { courier.Deliver(block); }) == 0;
    const pid_t reader = benchsupport::FindIdlePriorityThread();
    const ThreadSchedule readerBefore = benchsupport::ScheduleOf(reader);
    const ThreadSchedule loopBefore = benchsupport::ScheduleOf(gettid());
    const benchsupport::ProcessorTime machineBefore = benchsupport::MachineProcessorTime();
    const auto start = Clock::now();
    while (opened && Clock::now() - start < length) loop.WaitAndRun(std::chrono::milliseconds(10));
    view.tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result->reader = benchsupport::ScheduleOf(reader).Since(readerBefore);
    result->loop = benchsupport::ScheduleOf(gettid()).Since(loopBefore);
    result->idleProcessors =
        benchsupport::MachineProcessorTime().IdleProcessorsSince(machineBefore);
    courier.ViewReady() = 0;
    courier.Hold();
    if (opened) link.Close();
    result->tally = view.tally;
    return opened;
}

// The bare monitor's run: what it counted, and its thread's share of the processors.
struct BareRun {
    Tally tally;
    ThreadSchedule thread;
};

bool RunBare(std::chrono::duration<double> length, BareRun* result) {
    BareMonitor monitor;
    if (!monitor.Open()) return false;
    const ThreadSchedule before = benchsupport::ScheduleOf(gettid());
    result->tally = monitor.Run(length);
    result->thread = benchsupport::ScheduleOf(gettid()).Since(before);
    monitor.Close();
    return true;
}

void Print(const char* what, const Tally& t) {
    std::printf("%-22s %10.0f blocks/s %12.0f lines/s %9.2f MB/s %4.0f%% full %8llu lost\n", what,
                t.BlocksPerSecond(), t.LinesPerSecond(), t.MegabytesPerSecond(), 100 * t.HalfFill(),
                static_cast<unsigned long long>(t.lost));
}

constexpr double kGoal = 0.9;  // of the bare monitor's lines/s, in every round

void PrintSchedule(const char* what, const ThreadSchedule& s) {
    std::printf("    %-24s ran %6.0f ms, waited for a processor %6.0f ms, %7llu slices\n", what,
                s.ranMs, s.waitedMs, static_cast<unsigned long long>(s.slices));
}

void PrintRound(int number, const std::string& load, int hogThreads, const BareRun& bare,
                const LinkRun& link) {
    std::printf("round %d, load average %s", number, load.c_str());
    if (hogThreads > 0) std::printf(", %d busy threads beside it", hogThreads);
    std::printf("\n");
    Print("  bare monitor (base)", bare.tally);
    Print("  driver link", link.tally);
    std::printf("  ratio link / bare: lines %.3f; idle processors while the link ran: %.1f\n",
                link.tally.LinesPerSecond() / bare.tally.LinesPerSecond(), link.idleProcessors);
    PrintSchedule("bare monitor's thread", bare.thread);
    PrintSchedule("link's reader (idle)", link.reader);
    PrintSchedule("link's loop thread", link.loop);
}

// A round counts as one on a machine with room when at least this many processors stood idle
// on average while the link ran: the idle-priority reader then had one to run on.
constexpr double kRoomyMachine = 1.0;

// Halves this full on average mean that the monitor set the pace: only such rounds show what
// the link costs. In the others the modules and the core set it, and the ratio shows how fast
// they happened to be in the two runs.
constexpr double kFullHalves = 0.97;

// A monitor's thread that stood ready without a processor for this share of its run was stalled
// by the machine's other work.
constexpr double kStalledShare = 0.02;

struct RoundRatio {
    int number = 0;
    double ratio = 0;
    // How long each monitor's threads stood ready without a processor, in milliseconds.
    double bareWaitedMs = 0;
    double linkWaitedMs = 0;
    double idleProcessors = 0;
    bool hogged = false;
    bool monitorsSetPace = false;
};

void PrintRatios(const std::vector<RoundRatio>& rounds) {
    std::vector<double> all, roomy, hogged, paced;
    for (const RoundRatio& round : rounds) {
        all.push_back(round.ratio);
        if (round.idleProcessors >= kRoomyMachine) roomy.push_back(round.ratio);
        if (round.hogged) hogged.push_back(round.ratio);
        if (round.monitorsSetPace) paced.push_back(round.ratio);
    }
    const auto below = [](const std::vector<double>& ratios) {
        return std::count_if(ratios.begin(), ratios.end(),
                             [](double ratio) { return ratio < kGoal; });
    };
    std::printf("  ratio link / bare per round, min / median / max: ");
    benchsupport::PrintSpread(3, all);
    std::printf("; rounds below %.1f: %td\n", kGoal, below(all));
    std::printf("  rounds with at least %.0f processor idle: %zu; their ratios ", kRoomyMachine,
                roomy.size());
    benchsupport::PrintSpread(3, roomy);
    std::printf("; below %.1f: %td\n", kGoal, below(roomy));
    std::printf("  rounds in which both monitors set the pace (halves %.0f%% full): %zu",
                100 * kFullHalves, paced.size());
    if (!paced.empty()) {
        std::printf("; their ratios ");
        benchsupport::PrintSpread(3, paced);
        std::printf("; below %.1f: %td", kGoal, below(paced));
    }
    std::printf("\n");
    if (hogged.empty()) return;
    std::printf("  rounds with busy threads beside them: %zu; their ratios ", hogged.size());
    benchsupport::PrintSpread(3, hogged);
    std::printf("; below %.1f: %td\n", kGoal, below(hogged));
}

// Every round's ratio, smallest first, with the stalls that hit either monitor in it.
void PrintSortedRatios(std::vector<RoundRatio> rounds, double roundMs) {
    std::sort(rounds.begin(), rounds.end(),
              [](const RoundRatio& a, const RoundRatio& b) { return a.ratio < b.ratio; });
    const double stalledMs = kStalledShare * roundMs;
    std::printf(
        "  ratio link / bare per round, sorted (a stall: a monitor's threads stood ready "
        "without a processor for over %.0f ms):\n",
        stalledMs);
    for (const RoundRatio& round : rounds) {
        std::printf("    %.3f  round %d", round.ratio, round.number);
        if (round.bareWaitedMs > stalledMs)
            std::printf(", stall in the bare monitor (%.0f ms)", round.bareWaitedMs);
        if (round.linkWaitedMs > stalledMs)
            std::printf(", stall in the link (%.0f ms)", round.linkWaitedMs);
        std::printf("\n");
    }
}

// The hog runs through the middle third of the rounds (numbered from 1).
int HogThreadsInRound(const benchsupport::TraceBenchOptions& options, int number) {
    const bool middle =
        number > options.rounds / 3 && number <= options.rounds - options.rounds / 3;
    return middle ? options.hogThreads : 0;
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "driverlink_bench",
    "Trace throughput from nxbcored through the driver link, beside a bare monitor in\n"
    "the same run.",
    "driverlink_bench --rounds 6 --modules 4 --hog 8"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    benchsupport::TraceBenchOptions options{.modules = 4};
    if (auto status = benchsupport::ParseTraceBenchOptions(
            argc, argv, kProgram, {kRounds, kSeconds, kModules, kHog}, &options))
        return *status;
    testsupport::NxbCore core;
    if (!core.Ok()) {
        std::fprintf(stderr, "driverlink_bench: no core: %s\n", core.Error().c_str());
        return 1;
    }
    testsupport::ChildProcess demo(
        {testsupport::kNxbDemoPath, "--modules", std::to_string(options.modules), "--rate", "0"});
    const std::chrono::duration<double> length(options.seconds);
    Tally bareTotal, linkTotal;
    std::vector<RoundRatio> ratios;
    for (int round = 0; round < options.rounds; ++round) {
        const int hogThreads = HogThreadsInRound(options, round + 1);
        benchsupport::ProcessorHog hog(hogThreads);
        const std::string load = benchsupport::LoadAverage();
        BareRun bare;
        LinkRun link;
        if (!RunBare(length, &bare) || !RunLink(length, &link)) {
            std::fprintf(stderr, "driverlink_bench: the monitor could not register\n");
            return 1;
        }
        PrintRound(round + 1, load, hogThreads, bare, link);
        bareTotal.Add(bare.tally);
        linkTotal.Add(link.tally);
        ratios.push_back({round + 1, link.tally.LinesPerSecond() / bare.tally.LinesPerSecond(),
                          bare.thread.waitedMs, link.reader.waitedMs + link.loop.waitedMs,
                          link.idleProcessors, hogThreads > 0,
                          std::min(bare.tally.HalfFill(), link.tally.HalfFill()) >= kFullHalves});
    }
    std::printf("all rounds\n");
    Print("  bare monitor (base)", bareTotal);
    Print("  driver link", linkTotal);
    std::printf("  ratio link / bare: blocks %.3f, lines %.3f, MB %.3f\n",
                linkTotal.BlocksPerSecond() / bareTotal.BlocksPerSecond(),
                linkTotal.LinesPerSecond() / bareTotal.LinesPerSecond(),
                linkTotal.MegabytesPerSecond() / bareTotal.MegabytesPerSecond());
    PrintRatios(ratios);
    PrintSortedRatios(ratios, 1000 * options.seconds);
    return 0;
}
