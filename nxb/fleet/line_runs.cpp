/*
 * Appends each run's bytes to one buffer and records the run by offsets, which stay valid when the
 * buffer grows.
 */
#include "fleet/line_runs.h"

namespace fleet {

void LineRuns::Add(std::string_view module, std::string_view lines, size_t prefixBytes,
                   int64_t utcNanoseconds) {
    const size_t begin = bytes_.size();
    bytes_.append(lines);
    runs_.push_back({std::string(module), begin, bytes_.size(), prefixBytes, utcNanoseconds});
}

void LineRuns::Clear() {
    bytes_.clear();
    runs_.clear();
}

}  // namespace fleet
