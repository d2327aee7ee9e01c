#pragma once
// The lines of a TraceBlock, read in place, and the split of a line into module, time and
// text. A block is a run of lines, each ended by NUL, CR or LF, and ends where a line would
// begin with a NUL; CR, LF and "0" bytes before a line are skipped.
//
// Everything here is defined in the header: it runs once per trace line, and only inlined
// into the caller's loop do the parts of a line stay in registers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "wire/line_ends.h"
#include "wire/nxb_wire.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace traceview {

// One half of the shared trace buffer.
inline constexpr size_t kTraceBlockSize = nxb::wire::kHalfBytes;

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
    static bool IsLineEnd(char byte) { return byte == '\r' || byte == '\n'; }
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

// ---- Definitions ----

inline size_t TraceBlockReader::FindTerminator(size_t from) const {
    return nxb::wire::FindLineEnd(block_, from, size_);
}

inline bool TraceBlockReader::Next(std::string_view& line) {
    // A NUL where a line would begin ends the block.
    if (position_ >= size_ || block_[position_] == '\0') return false;
    // CR, LF and "0" bytes before a line are no part of it; a line of nothing else is empty.
    while (position_ < size_ && (IsLineEnd(block_[position_]) || block_[position_] == '0')) {
        ++position_;
    }
    size_t end = FindTerminator(position_);
    line = std::string_view(block_ + position_, end - position_);
    if (end >= size_) {
        position_ = size_;
        return true;
    }
    char terminator = block_[end];
    if (terminator != '\0') block_[end] = '\0';  // most lines end in NUL already
    position_ = end + 1;
    // The NUL the core writes after every line also follows a line ended by CR or LF; it
    // belongs to that line and does not end the block.
    if (IsLineEnd(terminator) && position_ < size_ && block_[position_] == '\0') ++position_;
    return true;
}

namespace detail {

// The longest first word that can name a module, and the longest time word.
inline constexpr size_t kMaxModuleWord = 5;
inline constexpr size_t kMaxTimeWord = 19;

// The place of the first blank among the first limit bytes of text, or npos. Words are a
// few bytes long: sixteen are looked at together where the text holds them, the rest one
// by one, which beats a library search on such short runs.
inline size_t FindBlankWithin(std::string_view text, size_t limit) {
    size_t end = text.size() < limit ? text.size() : limit;
    size_t index = 0;
#if defined(__SSE2__)
    if (text.size() >= 16) {
        __m128i group;
        std::memcpy(&group, text.data(), sizeof group);
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(group, _mm_set1_epi8(' ')));
        if (mask != 0) {
            size_t found = static_cast<size_t>(__builtin_ctz(mask));
            return found < end ? found : std::string_view::npos;
        }
        index = 16;
    }
#endif
    for (; index < end; ++index) {
        if (text[index] == ' ') return index;
    }
    return std::string_view::npos;
}

}  // namespace detail

inline TraceLine SplitTraceLine(std::string_view line, const ModuleNameCheck& isModuleName) {
    TraceLine whole{{}, {}, line};
    size_t firstBlank = detail::FindBlankWithin(line, detail::kMaxModuleWord + 1);
    if (firstBlank == std::string_view::npos) return whole;
    std::string_view module = line.substr(0, firstBlank);
    if (!isModuleName(module)) return whole;
    std::string_view rest = line.substr(firstBlank + 1);
    size_t timeLength = detail::FindBlankWithin(rest, detail::kMaxTimeWord + 1);
    if (timeLength == std::string_view::npos) return whole;
    return {module, rest.substr(0, timeLength), rest.substr(timeLength + 1)};
}

}  // namespace traceview
