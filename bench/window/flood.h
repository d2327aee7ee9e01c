#pragma once
// The flood both monitors are measured under: nxb-demo modules tracing at a fixed rate for a
// fixed time, and the tally of what a monitor showed of it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nxb_fixture.h"
#include "process_status.h"
#include "trace_bench_options.h"

namespace windowbench {

using Clock = std::chrono::steady_clock;

// --paced-rate is each module's rate, --modules their number, --seconds how long they trace.
using FloodOptions = benchsupport::TraceBenchOptions;

// Module lines a monitor showed, and the lines the core reported lost meanwhile.
struct FloodTally {
    uint64_t lines = 0;
    uint64_t lost = 0;
    Clock::time_point lastLineAt{};

    // Counts a row made of one trace line by its text: the core's loss line "NXB <time> <n>
    // trace lines lost" (NXB is no module, so the text is the whole line) adds n to lost,
    // any other line counts as shown.
    void CountTraceLine(std::string_view text);
};

// What one monitor made of one flood.
struct FloodResult {
    uint64_t traced = 0;  // lines the modules traced
    uint64_t lines = 0;   // module lines the monitor showed
    uint64_t lost = 0;    // lines the core reported lost
    // Lines shown or reported lost before the flood began: what an earlier run left in the
    // core. 0 while every run has a core of its own.
    uint64_t before = 0;
    double seconds = 0;  // from the modules' start to the last line shown
    uint64_t peakRss = 0;
    double cpuSeconds = 0;    // all the monitor's threads, during the flood
    double uiCpuSeconds = 0;  // its UI thread alone

    // The figures of a monitor whose meter was made at start; traced stays 0.
    static FloodResult Of(const FloodTally& tally, Clock::time_point start,
                          const MonitorMeter& meter);
    double LinesPerSecond() const { return seconds > 0 ? double(lines) / seconds : 0; }
};

// How long a monitor may take for the flood before its round counts as failed.
Clock::duration FloodDeadline(const FloodOptions& options);

// How long a monitor may stay silent once the demo has ended before the lines it has not
// shown are left unaccounted. A monitor's reader runs at idle priority and can wait seconds
// for a processor on a busy machine while the core still holds lines for it, so a short
// silence does not end its flood.
inline constexpr std::chrono::seconds kLongestSilence(10);

// nxb-demo tracing the flood while it lives.
class DemoFlood {
  public:
    explicit DemoFlood(const FloodOptions& options);
    bool Started() const { return demo_.Started(); }
    bool Running();
    // Waits for the end and sums what the modules say they traced ("<name> traced <n> lines").
    uint64_t TracedLines();
    // Whether the demo has ended and every line it traced was shown or reported lost.
    bool AllAccounted(const FloodTally& tally);

  private:
    testsupport::ChildProcess demo_;
    std::optional<uint64_t> traced_;
};

}  // namespace windowbench
