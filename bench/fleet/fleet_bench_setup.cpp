/*
 * Shared setup for the fleet benchmarks: each main calls Prepare before anything else, then starts
 * the cores it measures through StartCore.
 */
#include "fleet_bench_setup.h"

#include <signal.h>

#include <utility>

namespace fleetbench {

std::optional<int> Prepare(int argc, char** argv, const cli::ProgramText& program,
                           benchsupport::TraceBenchOptions* options) {
    using enum benchsupport::TraceBenchOption;
    if (auto status =
            benchsupport::ParseTraceBenchOptions(argc, argv, program, {kRounds, kSeconds}, options))
        return status;
    // Ignoring SIGPIPE makes a write to a closed pipe fail with EPIPE instead of killing the
    // benchmark.
    signal(SIGPIPE, SIG_IGN);
    return std::nullopt;
}

std::unique_ptr<testsupport::NxbCore> StartCore(std::vector<std::string> arguments) {
    testsupport::NxbCoreOptions options;
    options.arguments = std::move(arguments);
    auto core = std::make_unique<testsupport::NxbCore>(options);
    // A core that fails Ok() is destroyed here, so callers only test for null.
    return core->Ok() ? std::move(core) : nullptr;
}

}  // namespace fleetbench
