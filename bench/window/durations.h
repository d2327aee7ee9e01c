#pragma once
// Millisecond samples summed up as median, 99th percentile and maximum.
#include <cstddef>
#include <vector>

namespace windowbench {

struct Durations {
    double p50 = 0;  // milliseconds
    double p99 = 0;
    double max = 0;
    size_t samples = 0;
};

Durations Summarise(std::vector<double> milliseconds);

}  // namespace windowbench
