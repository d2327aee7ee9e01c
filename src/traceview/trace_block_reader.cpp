#include "traceview/trace_block_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace traceview {
namespace {

bool IsTerminator(char byte) {
    return byte == '\0' || byte == '\r' || byte == '\n';
}

bool IsLineEnd(char byte) {
    return byte == '\r' || byte == '\n';
}

// The longest first word that can name a module, and the longest time word.
constexpr size_t kMaxModuleWord = 5;
constexpr size_t kMaxTimeWord = 19;

// The place of the first blank among the first limit bytes of text, or npos. A plain loop:
// the words are a few bytes long, too short for a library search to pay off.
size_t FindBlankWithin(std::string_view text, size_t limit) {
    size_t end = text.size() < limit ? text.size() : limit;
    for (size_t index = 0; index < end; ++index) {
        if (text[index] == ' ') return index;
    }
    return std::string_view::npos;
}

}  // namespace

size_t TraceBlockReader::FindTerminator(size_t from) const {
    size_t position = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time while a whole group lies inside the block.
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (size_ - position >= 16) {
        __m128i group;
        std::memcpy(&group, block_ + position, sizeof group);
        __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi8(group, nul),
                         _mm_or_si128(_mm_cmpeq_epi8(group, cr), _mm_cmpeq_epi8(group, lf)));
        int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return position + static_cast<size_t>(__builtin_ctz(mask));
        position += 16;
    }
#endif
    while (position < size_ && !IsTerminator(block_[position])) ++position;
    return position;
}

bool TraceBlockReader::Next(std::string_view& line) {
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
    block_[end] = '\0';
    position_ = end + 1;
    // The NUL the core writes after every line also follows a line ended by CR or LF; it
    // belongs to that line and does not end the block.
    if (IsLineEnd(terminator) && position_ < size_ && block_[position_] == '\0') ++position_;
    return true;
}

TraceLine SplitTraceLine(std::string_view line, const ModuleNameCheck& isModuleName) {
    TraceLine whole{{}, {}, line};
    size_t firstBlank = FindBlankWithin(line, kMaxModuleWord + 1);
    if (firstBlank == std::string_view::npos) return whole;
    std::string_view module = line.substr(0, firstBlank);
    if (!isModuleName(module)) return whole;
    std::string_view rest = line.substr(firstBlank + 1);
    size_t timeLength = FindBlankWithin(rest, kMaxTimeWord + 1);
    if (timeLength == std::string_view::npos) return whole;
    return {module, rest.substr(0, timeLength), rest.substr(timeLength + 1)};
}

}  // namespace traceview
