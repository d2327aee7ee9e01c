#pragma once
// Where a line of trace text ends: at NUL, CR or LF. The library asks it of every trace call's
// text, the core of every byte a module's ring hands it, the monitor of every byte of a trace
// block; so it looks at sixteen or thirty-two bytes a step where the processor allows it, eight
// where it does not.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nxb::wire {

inline bool IsLineEndByte(char c) {
    return c == '\0' || c == '\r' || c == '\n';
}

// The high bit of each byte of word that may be NUL, CR or LF: the lowest set bit marks the
// first such byte for certain, a set bit above it may be spurious.
inline uint64_t LineEndMask(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    return zeroBytes(word) | zeroBytes(word ^ (kOnes * '\r')) | zeroBytes(word ^ (kOnes * '\n'));
}

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at p that is NUL, CR or LF.
inline uint32_t LineEndBits16(const char* p) {
    __m128i group;
    std::memcpy(&group, p, sizeof group);
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(group, _mm_setzero_si128()),
                                      _mm_or_si128(_mm_cmpeq_epi8(group, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(group, _mm_set1_epi8('\n'))));
    return uint32_t(_mm_movemask_epi8(hits));
}
#endif

// The position of the first NUL, CR or LF in bytes[from, size), or size. Reads no byte at or
// beyond bytes + size.
inline size_t FindLineEnd(const char* bytes, size_t from, size_t size) {
    size_t i = from;
#if defined(__SSE2__)
    // Two groups per round: one branch for 32 bytes.
    for (; i < size && size - i >= 32; i += 32) {
        if (const uint32_t ends = LineEndBits16(bytes + i) | LineEndBits16(bytes + i + 16) << 16)
            return i + size_t(std::countr_zero(ends));
    }
    if (i < size && size - i >= 16) {
        if (const uint32_t ends = LineEndBits16(bytes + i))
            return i + size_t(std::countr_zero(ends));
        i += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (const uint64_t ends = LineEndMask(word); ends != 0)
                return i + size_t(std::countr_zero(ends) / 8);
        }
    }
    for (; i < size; ++i)
        if (IsLineEndByte(bytes[i])) return i;
    return size;
}

inline size_t FindLineEnd(std::string_view text, size_t from) {
    return FindLineEnd(text.data(), from, text.size());
}

// Whether text holds a NUL, CR or LF: what a trace call asks of every text, where nearly every
// text is one line. From sixteen bytes on, the last step overlaps the one before instead of
// ending byte by byte.
inline bool HasLineEnd(std::string_view text) {
#if defined(__SSE2__)
    const char* p = text.data();
    const size_t n = text.size();
    if (n >= 16) {
        for (size_t at = 0; at + 16 < n; at += 16)
            if (LineEndBits16(p + at) != 0) return true;
        return LineEndBits16(p + n - 16) != 0;
    }
#endif
    return FindLineEnd(text, 0) != text.size();
}

}  // namespace nxb::wire
