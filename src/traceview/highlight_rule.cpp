/*
 * Matches a highlight rule against one cell of a row, comparing texts without regard to letter
 * case. Both texts first go through DisplayUtf8, are then decoded into code points and folded to
 * lower case for ASCII and Latin-1 capitals, and the pattern is searched for as a run of those
 * code points.
 */
#include "traceview/highlight_rule.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "traceview/display_text.h"

namespace traceview {
namespace {

char32_t FoldCase(char32_t code) {
    if (code >= 'A' && code <= 'Z') return code + ('a' - 'A');
    // Latin-1 capitals À to Þ, except the multiplication sign.
    if (code >= 0xC0 && code <= 0xDE && code != 0xD7) return code + 0x20;
    return code;
}

// The code points of valid UTF-8, case-folded.
std::vector<char32_t> FoldedCodePoints(std::string_view utf8) {
    std::vector<char32_t> codes;
    codes.reserve(utf8.size());
    size_t index = 0;
    while (index < utf8.size()) {
        auto lead = static_cast<uint8_t>(utf8[index]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The lead byte loses its length marker bits: for é, bytes C3 A9, length 2 keeps C3 & 1F =
        // 03, and the next step gives (03 << 6) | 29 = E9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t next = 1; next < length; ++next) {
            code = (code << 6) | (static_cast<uint8_t>(utf8[index + next]) & 0x3F);
        }
        codes.push_back(FoldCase(code));
        index += length;
    }
    return codes;
}

}  // namespace

int HighlightRule::ListColumn() const {
    return column == kHighlightModule ? kColumnModule : kColumnText;
}

bool HighlightRule::Matches(const RowView& row) const {
    // Guarded here because the search below finds an empty pattern in every text.
    if (!enabled || pattern.empty()) return false;
    return ContainsIgnoringCase(row.Text(ListColumn()), pattern);
}

std::string_view HighlightColumnName(int choice) {
    return choice == kHighlightModule ? "Module" : "Text";
}

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern) {
    std::vector<char32_t> haystack = FoldedCodePoints(DisplayUtf8(text));
    std::vector<char32_t> needle = FoldedCodePoints(DisplayUtf8(pattern));
    // Matches anywhere in the text: "err" is found in "Some ERROR", since both fold to lower case.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

}  // namespace traceview
