#include "durations.h"

#include <algorithm>

namespace windowbench {
namespace {

// The value below which the share q of the sorted samples lies (nearest rank).
double Percentile(const std::vector<double>& sorted, double q) {
    const size_t rank = static_cast<size_t>(q * static_cast<double>(sorted.size()));
    return sorted[std::min(rank, sorted.size() - 1)];
}

}  // namespace

Durations Summarise(std::vector<double> milliseconds) {
    if (milliseconds.empty()) return {};
    std::sort(milliseconds.begin(), milliseconds.end());
    return {Percentile(milliseconds, 0.50), Percentile(milliseconds, 0.99), milliseconds.back(),
            milliseconds.size()};
}

}  // namespace windowbench
