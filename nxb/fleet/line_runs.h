#pragma once
// Runs of lines in one buffer, each run a module's lines as the core took them, all with one
// arrival time. Cleared, the buffer keeps its storage, so that filling it again allocates
// nothing: the core's thread pays only the copy of bytes it already has.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

class LineRuns {
  public:
    // lines: each ended by NUL, each beginning with prefixBytes that are no part of its text.
    void Add(std::string_view module, std::string_view lines, size_t prefixBytes,
             int64_t utcNanoseconds);
    size_t Bytes() const { return bytes_.size(); }
    // Bytes that Add() can take without allocating.
    size_t Room() const { return bytes_.capacity() - bytes_.size(); }
    void Reserve(size_t bytes) { bytes_.reserve(bytes); }
    bool Empty() const { return runs_.empty(); }
    void Clear();

    // Calls each(module, text, utcNanoseconds) for every line, in the order they came; a run's
    // last bytes without a NUL count as a line.
    template <typename Each>
    void ForEachLine(Each&& each) const;

  private:
    struct Run {
        std::string module;
        size_t begin;
        size_t end;
        size_t prefixBytes;
        int64_t utcNanoseconds;
    };

    std::string bytes_;
    std::vector<Run> runs_;
};

template <typename Each>
void LineRuns::ForEachLine(Each&& each) const {
    const std::string_view all(bytes_);
    for (const Run& run : runs_) {
        std::string_view rest = all.substr(run.begin, run.end - run.begin);
        while (!rest.empty()) {
            const size_t end = rest.find('\0');
            const std::string_view line = rest.substr(0, end);
            each(std::string_view(run.module), line.substr(std::min(run.prefixBytes, line.size())),
                 run.utcNanoseconds);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    }
}

}  // namespace fleet
