#include "console_round.h"

#include "process_status.h"
#include "traceview/korvix_view.h"

namespace windowbench {
namespace {

// Before the flood: this long without a row ends the start-up's rows.
constexpr std::chrono::milliseconds kQuiet(1000);

// A printed row: "#", "Time", "Module" and "Text" separated by TABs. The monitor's own rows
// are no trace lines; the lines after a line feed inside a text have no columns.
void CountConsoleRow(std::string_view row, FloodTally& tally) {
    const size_t moduleStart = row.find('\t', row.find('\t') + 1);
    const size_t textStart = row.find('\t', moduleStart + 1);
    if (moduleStart == std::string_view::npos || textStart == std::string_view::npos) return;
    const std::string_view module = row.substr(moduleStart + 1, textStart - moduleStart - 1);
    if (module != traceview::CKorvixView::kOwnModule)
        tally.CountTraceLine(row.substr(textStart + 1));
}

}  // namespace

std::optional<FloodResult> RunConsoleRound(const FloodOptions& options) {
    testsupport::ChildProcess console({KORVIX_CONSOLE_PATH});
    if (!console.Started()) return std::nullopt;
    // The start-up's rows (the system report) come before the flood.
    FloodTally before;
    while (std::optional<std::string> row = console.ReadLine(kQuiet)) CountConsoleRow(*row, before);
    FloodTally tally;
    const MonitorMeter meter(console.Pid());
    DemoFlood demo(options);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + FloodDeadline(options);
    bool complete = false;
    while (!complete && Clock::now() < deadline) {
        if (std::optional<std::string> row = console.ReadLine(kQuiet))
            CountConsoleRow(*row, tally);
        else
            complete = demo.AllAccounted(tally) ||
                       (!demo.Running() && Clock::now() - tally.lastLineAt >= kLongestSilence);
    }
    FloodResult result = FloodResult::Of(tally, start, meter);
    result.before = before.lines + before.lost;
    console.CloseStdin();
    console.ReadAll(std::chrono::seconds(10));
    if (!complete || !demo.Started() || console.Wait() != 0) return std::nullopt;
    result.traced = demo.TracedLines();
    return result;
}

}  // namespace windowbench
