// The trace text rules on any text: ForEachTextLine hands out the pieces between line ends in
// order and covers the whole text, and FitLine keeps every line within the limit, cutting a
// long one at a character boundary and marking the cut with "...".
#include <cstdint>
#include <string>
#include <string_view>

#include "nxb_fuzz.h"
#include "protocol/trace_text.h"

using namespace nxb;
using namespace nxb::fuzzing;

namespace {

bool IsLineEnd(char c) {
    return c == '\0' || c == '\r' || c == '\n';
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether line[from..to] are all continuation bytes.
bool AllContinuation(std::string_view line, size_t from, size_t to) {
    for (size_t at = from; at <= to; ++at)
        if (!IsContinuationByte(line[at])) return false;
    return true;
}

// Walks the text alongside the lines ForEachTextLine gives: each line starts where the last
// line end left off, holds no line end and stops at one (CR LF counts as one).
class LineWalk {
  public:
    explicit LineWalk(std::string_view text) : text_(text) {}

    void Next(std::string_view line) {
        const size_t offset = size_t(line.data() - text_.data());
        Require(offset == next_, "a line starts after the previous line end");
        Require(offset + line.size() <= text_.size(), "a line lies inside the text");
        Require(line.find_first_of(std::string_view("\0\r\n", 3)) == line.npos,
                "no line end inside a line");
        Require(!(line.empty() && offset == text_.size() && !text_.empty()),
                "a line end at the very end makes no extra empty line");
        next_ = offset + line.size();
        if (next_ < text_.size()) {
            Require(IsLineEnd(text_[next_]), "a line stops at a line end");
            const bool crlf =
                text_[next_] == '\r' && next_ + 1 < text_.size() && text_[next_ + 1] == '\n';
            next_ += crlf ? 2 : 1;
        }
        ++lines_;
    }

    void Finish() const {
        Require(next_ == text_.size(), "the lines cover the whole text");
        Require(!text_.empty() || lines_ == 1, "an empty text is one empty line");
    }

  private:
    std::string_view text_;
    size_t next_ = 0;
    size_t lines_ = 0;
};

// The kept part of a cut line ends at a character boundary: the byte after it starts a
// character, and no longer prefix within the limit would. A run of more than three
// continuation bytes is no UTF-8 sequence (text in a single-byte code page); there the cut
// stays at the limit.
void CheckCut(std::string_view line, std::string_view kept, size_t keep) {
    Require(kept.size() <= keep, "the kept part leaves room for the mark");
    Require(line.substr(0, kept.size()) == kept, "a cut line keeps the start of the line");
    const size_t end = kept.size();
    if (end < keep) {
        Require(keep - end <= 3, "a cut steps back over at most three bytes");
        Require(!IsContinuationByte(line[end]), "the cut lies before the start of a character");
        Require(AllContinuation(line, end + 1, keep), "the cut keeps as much as fits");
        return;
    }
    const bool startsCharacter = !IsContinuationByte(line[end]);
    Require(startsCharacter || AllContinuation(line, end >= 3 ? end - 3 : 0, end),
            "a cut at the limit splits no character");
}

void CheckFit(std::string_view line, size_t maxBytes) {
    std::string storage;
    const std::string_view fitted = FitLine(line, maxBytes, &storage);
    Require(fitted.size() <= maxBytes, "a fitted line is within the limit");
    Require(fitted.find_first_of(std::string_view("\0\r\n", 3)) == fitted.npos,
            "no line end inside a fitted line");
    if (line.size() <= maxBytes) {
        Require(fitted == line, "a line that fits stays as it is");
        return;
    }
    if (maxBytes < kCutMark.size()) {
        // No room for the whole mark: as much of it as fits.
        Require(fitted == kCutMark.substr(0, maxBytes), "a tiny limit holds part of the mark");
        return;
    }
    Require(fitted.ends_with(kCutMark), "a cut line ends with the mark");
    CheckCut(line, fitted.substr(0, fitted.size() - kCutMark.size()), maxBytes - kCutMark.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t textSize = size - 2;
    // Limits up to a little past the text's size, so that lines both fit and get cut.
    const size_t maxBytes = (size_t(data[0]) | size_t(data[1]) << 8) % (textSize + 8);
    auto bytes = ExactCopy(data + 2, textSize);
    const std::string_view text(reinterpret_cast<const char*>(bytes.get()), textSize);

    LineWalk walk(text);
    ForEachTextLine(text, [&](std::string_view line) {
        walk.Next(line);
        CheckFit(line, maxBytes);
    });
    walk.Finish();
    return 0;
}
