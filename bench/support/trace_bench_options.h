#pragma once
// The command line the trace benchmarks share: [--rounds N] [--seconds S] [--modules M]
// [--paced-rate R] [--hog N], each benchmark offering the ones it reads, with --help, and the
// problem, the usage and status 2 for an unknown option or a bad value, as the programs answer.
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/command_line.h"

namespace benchsupport {

struct TraceBenchOptions {
    int rounds = 3;
    double seconds = 2;      // how long the modules trace in each run
    int modules = 1;         // nxb-demo modules
    uint64_t pacedRate = 0;  // lines/s of each module in a paced run
    int hogThreads = 0;      // busy threads at normal priority in the middle rounds
};

enum class TraceBenchOption { kRounds, kSeconds, kModules, kPacedRate, kHog };

// Reads the options in `offered` over *options, which holds the defaults. Returns nothing when
// the benchmark goes on; else the status to exit with at once: 0 after --help or --version,
// 2 after a mistake.
std::optional<int> ParseTraceBenchOptions(int argc, char** argv, const cli::ProgramText& text,
                                          const std::vector<TraceBenchOption>& offered,
                                          TraceBenchOptions* options);

}  // namespace benchsupport
