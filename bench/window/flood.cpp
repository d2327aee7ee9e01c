/*
 * Counts what a monitor shows of the nxb-demo flood and sets it against what the demo says it
 * traced. FloodTally splits each row into shown lines and core-reported losses, and
 * FloodResult::Of turns a tally and a MonitorMeter into figures. DemoFlood runs the demo, and
 * TracedLines parses and caches its reports once it exits.
 */
#include "flood.h"

#include <cstdlib>
#include <string>

#include "bare_monitor.h"

namespace windowbench {

void FloodTally::CountTraceLine(std::string_view text) {
    // Loss lines also set this, so a monitor's silence is timed from any row.
    lastLineAt = Clock::now();
    if (!text.starts_with("NXB ")) {
        ++lines;
        return;
    }
    // Tally reads a block: NUL-ended lines up to an empty one.
    std::string block(text);
    // The extra NUL follows the string's own, so c_str ends with an empty line that closes the
    // block.
    block.push_back('\0');
    benchsupport::Tally tally;
    tally.Count(block.c_str());
    lines += tally.lines;
    lost += tally.lost;
}

FloodResult FloodResult::Of(const FloodTally& tally, Clock::time_point start,
                            const MonitorMeter& meter) {
    // With no line shown, lastLineAt stays at its default, so seconds stays 0 and LinesPerSecond
    // gives 0.
    const double seconds =
        tally.lines > 0 ? std::chrono::duration<double>(tally.lastLineAt - start).count() : 0;
    return {0, tally.lines, tally.lost, 0, seconds, meter.PeakRss(), meter.Cpu(), meter.UiCpu()};
}

// For example, a 10 s flood gives a 70 s deadline.
Clock::duration FloodDeadline(const FloodOptions& options) {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.seconds + 60));
}

DemoFlood::DemoFlood(const FloodOptions& options)
    : demo_({testsupport::kNxbDemoPath, "--modules", std::to_string(options.modules), "--rate",
             std::to_string(options.pacedRate), "--seconds", std::to_string(options.seconds)}) {}

bool DemoFlood::Running() {
    // A negative status from a zero-length wait counts as still running.
    return demo_.Wait(std::chrono::milliseconds(0)) < 0;
}

uint64_t DemoFlood::TracedLines() {
    // The demo's output is consumed by reading, so the first sum is kept.
    if (traced_) return *traced_;
    // A nonzero exit, or no exit within 30 s, gives 0 and caches nothing.
    if (demo_.Wait(std::chrono::seconds(30)) != 0) return 0;
    static constexpr std::string_view kTraced = " traced ";
    uint64_t traced = 0;
    while (std::optional<std::string> line = demo_.ReadLine(std::chrono::seconds(1))) {
        if (size_t at = line->find(kTraced); at != std::string::npos)
            traced += std::strtoull(line->c_str() + at + kTraced.size(), nullptr, 10);
    }
    traced_ = traced;
    return traced;
}

bool DemoFlood::AllAccounted(const FloodTally& tally) {
    // Running is checked first, so the waiting TracedLines runs only after the demo has ended.
    return !Running() && tally.lines + tally.lost >= TracedLines();
}

}  // namespace windowbench
