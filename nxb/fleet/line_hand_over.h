#pragma once
// Where runs of lines wait between the core's thread and the exporter's, in blocks that go back
// and forth: the core copies each run into the block it fills, the exporter takes the blocks
// that wait and gives them back once it has read them. A block given back is filled again
// first, so the core writes into memory the exporter has just read rather than into memory
// neither has touched for long, and no block is allocated again once enough exist. Not
// synchronised: its owner holds a lock around every call.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fleet/line_runs.h"

namespace fleet {

class LineHandOver {
  public:
    static constexpr size_t kBlockBytes = size_t(256) << 10;

    // Bytes of lines that may wait at most.
    explicit LineHandOver(size_t boundBytes) : boundBytes_(boundBytes) {}

    // Copies the run in, or nothing when its bytes would go beyond the bound.
    bool Add(std::string_view module, std::string_view lines, size_t prefixBytes,
             int64_t utcNanoseconds);
    size_t Bytes() const { return bytes_; }
    bool Empty() const { return bytes_ == 0; }
    // Moves every block that holds lines to *blocks, in the order they were filled.
    void TakeAll(std::vector<LineRuns>* blocks);
    // Takes the blocks of *blocks back for filling, emptied.
    void GiveBack(std::vector<LineRuns>* blocks);

  private:
    void StartBlock(size_t bytes);

    size_t boundBytes_;
    size_t bytes_ = 0;
    std::vector<LineRuns> filled_;  // the last one is being filled
    std::vector<LineRuns> spare_;   // the last one was given back last
};

}  // namespace fleet
