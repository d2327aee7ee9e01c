#include "protocol/trace_text.h"

namespace nxb {
namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t CharacterBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t cut = maxBytes;
    // A UTF-8 sequence is at most 4 bytes: step back over at most 3 continuation bytes, so
    // that text in a single-byte code page is never cut by more than that.
    for (int steps = 0; steps < 3 && cut > 0 && IsContinuationByte(text[cut]); ++steps) --cut;
    return IsContinuationByte(text[cut]) ? maxBytes : cut;
}

std::string_view FitLine(std::string_view line, size_t maxBytes, std::string* storage) {
    if (line.size() <= maxBytes) return line;
    const size_t keep = maxBytes >= kCutMark.size() ? maxBytes - kCutMark.size() : 0;
    storage->assign(line.substr(0, CharacterBoundary(line, keep)));
    storage->append(kCutMark.substr(0, maxBytes - storage->size()));
    return *storage;
}

}  // namespace nxb
