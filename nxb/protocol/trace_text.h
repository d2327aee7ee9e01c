#pragma once
// How trace text becomes lines in a trace block. Both the core and the library apply these
// rules: the library so that a record never exceeds what the core accepts, the core because it
// must not trust what a module sends.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nxb {

// One half of the monitor's trace buffer.
inline constexpr size_t kHalfBytes = 32768;
// "HH:MM:SS,mmm"
inline constexpr size_t kTimeChars = 12;
inline constexpr std::string_view kCutMark = "...";
// The module column of the core's own lines (the loss line); no module may take this name.
inline constexpr const char* kCoreLineName = "NXB";

// The prefix "<name> <time> " that precedes every trace text.
inline constexpr size_t PrefixBytes(size_t nameLength) {
    return nameLength + 1 + kTimeChars + 1;
}

// The longest text a module of this name length can have in one line so that the line, its
// NUL and the block's closing NUL fit into an empty half.
inline constexpr size_t MaxTextBytes(size_t nameLength) {
    return kHalfBytes - 2 - PrefixBytes(nameLength);
}

// The position of the first NUL, CR or LF in text at or after from, or text.size(). Eight bytes
// are looked at in one step: this scan is what the core does with every byte a module sends.
inline size_t FindLineEnd(std::string_view text, size_t from) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    // The high bit of each zero byte of v; a set bit above the lowest may be spurious, the
    // lowest never is, so the lowest of the three marks the first line end.
    const auto zeroBytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            const uint64_t ends = zeroBytes(word) | zeroBytes(word ^ (kOnes * '\r')) |
                                  zeroBytes(word ^ (kOnes * '\n'));
            if (ends != 0) return i + size_t(std::countr_zero(ends) / 8);
        }
    }
    for (; i < n; ++i)
        if (p[i] == '\0' || p[i] == '\r' || p[i] == '\n') return i;
    return n;
}

// Calls emit(line) for each line of text. Lines end at NUL, CR or LF (CR LF is one end); an end
// at the very end of the text makes no extra empty line, and an empty text is one empty line.
template <class Emit>
void ForEachTextLine(std::string_view text, Emit&& emit) {
    const size_t n = text.size();
    size_t start = 0;
    for (size_t end; (end = FindLineEnd(text, start)) < n;) {
        emit(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    }
    if (start < n || n == 0) emit(text.substr(start));
}

// The length of the longest prefix of text of at most maxBytes bytes that does not end inside
// a UTF-8 sequence.
size_t CharacterBoundary(std::string_view text, size_t maxBytes);

// The line as it fits into maxBytes: unchanged when it fits, else cut at a character boundary
// and ended with "..." so that the cut shows.
std::string_view FitLine(std::string_view line, size_t maxBytes, std::string* storage);

}  // namespace nxb
