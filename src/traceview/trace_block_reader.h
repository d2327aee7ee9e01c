#pragma once
// The lines of a TraceBlock, read in place, and the split of a line into module, time and
// text. A block is a run of lines, each ended by NUL, CR or LF, and ends where a line would
// begin with a NUL; CR, LF and "0" bytes before a line are skipped.
#include <cstddef>
#include <functional>
#include <string_view>

namespace traceview {

// One half of the shared trace buffer.
inline constexpr size_t kTraceBlockSize = 32768;

// Whether a word names a registered module, without regard to case. Called once per line.
using ModuleNameCheck = std::function<bool(std::string_view word)>;

class TraceBlockReader {
  public:
    // Reads no byte at or beyond block + size, also when the block lacks its final NUL.
    TraceBlockReader(char* block, size_t size) : block_(block), size_(size) {}

    // Moves to the next line and writes a NUL over its terminator. False at the block's end.
    // A line may be empty (only CR, LF or "0" bytes before its terminator).
    bool Next(std::string_view& line);

  private:
    size_t FindTerminator(size_t from) const;

    char* block_;
    size_t size_;
    size_t position_ = 0;
};

struct TraceLine {
    std::string_view module;  // empty when the line has no module-time-text form
    std::string_view time;
    std::string_view text;
};

// "DRV 12:00:01,500 started" gives module "DRV", time "12:00:01,500" and text "started" when
// DRV is registered; any other line is all text.
TraceLine SplitTraceLine(std::string_view line, const ModuleNameCheck& isModuleName);

}  // namespace traceview
