#pragma once
// What the fleet benchmarks share: their command line, the cores they start, and their rounds.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "nxb_fixture.h"
#include "trace_bench_options.h"

namespace fleetbench {

// Reads --rounds and --seconds over *options and leaves a closed pipe to the calls that write
// to it. Returns nothing when the benchmark goes on, else the status to exit with at once.
std::optional<int> Prepare(int argc, char** argv, const cli::ProgramText& program,
                           benchsupport::TraceBenchOptions* options);

// A core started with these arguments in a directory of its own, or null when it did not start.
std::unique_ptr<testsupport::NxbCore> StartCore(std::vector<std::string> arguments);

// Runs run(&figures) rounds times and keeps the figures of the runs that succeeded.
template <class Figures, class Run>
std::vector<Figures> Rounds(int rounds, Run run) {
    std::vector<Figures> all;
    for (int round = 0; round < rounds; ++round) {
        Figures figures;
        if (run(&figures)) all.push_back(figures);
    }
    return all;
}

}  // namespace fleetbench
