/*
 * Builds the command line the trace benchmarks share. AllOptions makes every option with a
 * range-checked parser bound to a field of TraceBenchOptions and a help text that shows the
 * field's current value. ParseTraceBenchOptions keeps only the options a benchmark offers and
 * hands them to cli::CommandLine to parse. Values are written straight into the options struct, so
 * any default the caller set there stays when its option is absent.
 */
#include "trace_bench_options.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/option_values.h"

namespace benchsupport {
namespace {

// Far beyond any use; modules and rate are nxb-demo's own limits, so a value the benchmark takes
// is one nxb-demo takes.
constexpr long long kMaxRounds = 100000;
// The cap on seconds is one day.
constexpr double kMaxSeconds = 86400;
constexpr long long kMaxModules = 999;
constexpr long long kMaxRate = 1000000000;
constexpr long long kMaxHogThreads = 1024;

using Take = std::function<std::string(const std::string&)>;

// Zero seconds would make every rate a division by zero.
Take TakeSeconds(double* seconds) {
    return [seconds](const std::string& text) {
        double value = 0;
        // The parser accepts 0 within [0, kMaxSeconds], so zero is rejected here with its own
        // message; after any problem *seconds keeps its earlier value.
        std::string problem = cli::ParseNonNegativeNumber(text, kMaxSeconds, &value);
        if (problem.empty() && value == 0) problem = "'" + text + "' is no time to trace";
        if (problem.empty()) *seconds = value;
        return problem;
    };
}

std::string SecondsText(double seconds) {
    char text[32];
    // %g keeps the help text short: 2 prints as 2 and 0.5 as 0.5, not as 2.000000.
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

struct OfferedOption {
    TraceBenchOption which;
    cli::Option option;
    std::string help;  // kept here, as cli::Option only points at its help
};

// The help strings are built from the current values in *o, so they show whatever defaults the
// caller set before parsing.
std::vector<OfferedOption> AllOptions(TraceBenchOptions* o) {
    using enum TraceBenchOption;
    // --rounds, --modules and --paced-rate start at 1, while --hog accepts 0, which means no busy
    // threads.
    return {
        {kRounds,
         {"--rounds", "N", {}, cli::TakeWholeNumber(&o->rounds, 1, kMaxRounds)},
         "rounds to run (default " + std::to_string(o->rounds) + ")"},
        {kSeconds,
         {"--seconds", "S", {}, TakeSeconds(&o->seconds)},
         "how long the modules trace in each run (default " + SecondsText(o->seconds) + ")"},
        {kModules,
         {"--modules", "M", {}, cli::TakeWholeNumber(&o->modules, 1, kMaxModules)},
         "nxb-demo modules, 1 to 999 (default " + std::to_string(o->modules) + ")"},
        {kPacedRate,
         {"--paced-rate", "R", {}, cli::TakeWholeNumber(&o->pacedRate, 1, kMaxRate)},
         "lines/s of each module in the paced run (default " + std::to_string(o->pacedRate) + ")"},
        {kHog,
         {"--hog", "N", {}, cli::TakeWholeNumber(&o->hogThreads, 0, kMaxHogThreads)},
         "busy threads at normal priority during the middle third of the rounds (default " +
             std::to_string(o->hogThreads) + ")"},
    };
}

}  // namespace

std::optional<int> ParseTraceBenchOptions(int argc, char** argv, const cli::ProgramText& text,
                                          const std::vector<TraceBenchOption>& offered,
                                          TraceBenchOptions* options) {
    // The help texts must outlive the command line, which points at them.
    const std::vector<OfferedOption> all = AllOptions(options);
    std::vector<cli::Option> taken;
    for (const OfferedOption& candidate : all) {
        // Options keep the order of AllOptions, not the order of offered; any option not offered
        // is left out, so giving it counts as an unknown option.
        if (std::find(offered.begin(), offered.end(), candidate.which) == offered.end()) continue;
        taken.push_back(candidate.option);
        // help points into the string held in all, which lives until Parse has returned.
        taken.back().help = candidate.help;
    }
    // Parse's answer goes back unchanged: nothing to go on, or the status to exit with.
    return cli::CommandLine(text, std::move(taken)).Parse(argc, argv, stdout, stderr);
}

}  // namespace benchsupport
