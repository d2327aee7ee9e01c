#include "traceview/text_matcher.h"

#include <algorithm>
#include <functional>

#include "traceview/display_text.h"
#include "traceview/highlight_rule.h"

namespace traceview {

struct TextMatcher::CompiledExpression {
    regex_t compiled{};
    ~CompiledExpression() { regfree(&compiled); }
};

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

struct AsciiFoldedHash {
    size_t operator()(char c) const { return std::hash<char>()(AsciiLower(c)); }
};
struct AsciiFoldedEqual {
    bool operator()(char a, char b) const { return AsciiLower(a) == AsciiLower(b); }
};

}  // namespace

// An ASCII needle meets only ASCII bytes of a cell, whichever encoding the rest is in. The
// searcher skips ahead by the needle's length where it can: the count tests every row that
// streams in.
class TextMatcher::AsciiSearch {
  public:
    AsciiSearch(std::string needle, bool matchCase)
        : needle_(std::move(needle)),
          matchCase_(matchCase),
          folded_(needle_.begin(), needle_.end()) {}
    AsciiSearch(const AsciiSearch&) = delete;
    AsciiSearch& operator=(const AsciiSearch&) = delete;

    bool FoundIn(std::string_view cell) const {
        if (matchCase_) return cell.find(needle_) != std::string_view::npos;
        return std::search(cell.begin(), cell.end(), folded_) != cell.end();
    }

  private:
    const std::string needle_;  // the searcher points into it
    const bool matchCase_;
    const std::boyer_moore_horspool_searcher<std::string::const_iterator, AsciiFoldedHash,
                                             AsciiFoldedEqual>
        folded_;
};

TextMatcher::TextMatcher(const FindQuery& query) : query_(query) {
    if (!query_.regularExpression && IsAscii(query_.text)) {
        asciiSearch_ = std::make_shared<AsciiSearch>(query_.text, query_.matchCase);
    }
    if (!query_.regularExpression || query_.text.empty()) return;
    auto expression = std::make_shared<CompiledExpression>();
    int flags = REG_EXTENDED | REG_NOSUB | (query_.matchCase ? 0 : REG_ICASE);
    int status = regcomp(&expression->compiled, query_.text.c_str(), flags);
    if (status != 0) {
        char reason[256];
        regerror(status, &expression->compiled, reason, sizeof reason);
        error_ = "Not a valid regular expression: " + std::string(reason);
        return;
    }
    expression_ = std::move(expression);
}

bool TextMatcher::Matches(std::string_view cell) const {
    if (query_.text.empty() || !error_.empty()) return false;
    return query_.regularExpression ? ExpressionFinds(cell) : ContainsText(cell);
}

bool TextMatcher::MatchesRow(const RowView& row) const {
    for (int column = 0; column < kColumnCount; ++column) {
        if (Matches(row.Text(column))) return true;
    }
    return false;
}

bool TextMatcher::ContainsText(std::string_view cell) const {
    if (asciiSearch_) return asciiSearch_->FoundIn(cell);
    if (!query_.matchCase) return ContainsIgnoringCase(cell, query_.text);
    return DisplayUtf8(cell).find(query_.text) != std::string::npos;
}

// The cell is searched as a terminated copy: glibc bounds the search by REG_STARTEND alone, but
// the address sanitizer's regexec reads up to a terminating NUL first, and a row store's cell
// has none. regexec allocates for every search anyway, so the copy costs little more.
bool TextMatcher::ExpressionFinds(std::string_view cell) const {
    const std::string text = IsValidUtf8(cell) ? std::string(cell) : DisplayUtf8(cell);
    regmatch_t bounds{0, static_cast<regoff_t>(text.size())};
    return regexec(&expression_->compiled, text.c_str(), 1, &bounds, REG_STARTEND) == 0;
}

}  // namespace traceview
