#pragma once
// What the find bar looks for: a text, with or without regard to letter case, or a POSIX
// extended regular expression (with the GNU additions such as \w and \b). A cell matches when
// the text occurs in it as the list shows it (UTF-8 where valid, else Windows-1252); a row
// matches when any of its four cells does.
#include <regex.h>

#include <memory>
#include <string>
#include <string_view>

#include "traceview/row_store.h"

namespace traceview {

struct FindQuery {
    std::string text;  // UTF-8
    bool matchCase = false;
    bool regularExpression = false;

    bool operator==(const FindQuery&) const = default;
};

class TextMatcher {
  public:
    // A matcher for the query; when the query is no valid expression, Error() says why and
    // nothing matches.
    explicit TextMatcher(const FindQuery& query);

    // Empty when the query can be used; else a sentence for the user.
    const std::string& Error() const { return error_; }
    // An empty text matches nothing: an empty find bar marks no row.
    bool Matches(std::string_view cell) const;
    bool MatchesRow(const RowView& row) const;

  private:
    struct CompiledExpression;
    class AsciiSearch;
    bool ContainsText(std::string_view cell) const;
    bool ExpressionFinds(std::string_view cell) const;

    FindQuery query_;
    std::string error_;
    // Set for a plain text of ASCII letters only, which the raw bytes of a cell can be
    // searched for without decoding them first.
    std::shared_ptr<const AsciiSearch> asciiSearch_;
    std::shared_ptr<const CompiledExpression> expression_;
};

}  // namespace traceview
