#pragma once
// The command line the trace benchmarks share: [--rounds N] [--seconds S] [--modules M]
// [--paced-rate R].
#include <cstdint>

namespace benchsupport {

struct TraceBenchOptions {
    int rounds = 3;
    double seconds = 2;      // how long the modules trace in each run
    int modules = 1;         // nxb-demo modules
    uint64_t pacedRate = 0;  // lines/s of each module in a paced run
};

// The options given on the command line, the defaults for the rest.
TraceBenchOptions ParseTraceBenchOptions(int argc, char** argv, TraceBenchOptions defaults);

}  // namespace benchsupport
