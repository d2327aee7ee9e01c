#pragma once
// How trace text becomes lines in a trace block. Both the core and the library apply these
// rules: the library so that a record never exceeds what the core accepts, the core because it
// must not trust what a module sends.
#include <cstddef>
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

// Calls emit(line) for each line of text. Lines end at NUL, CR or LF (CR LF is one end); an end
// at the very end of the text makes no extra empty line, and an empty text is one empty line.
template <class Emit>
void ForEachTextLine(std::string_view text, Emit&& emit) {
    size_t start = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c != '\0' && c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        emit(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
        start = i;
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
