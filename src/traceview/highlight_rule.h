#pragma once
// The highlight rule of the trace list: while it is on, a row whose chosen cell ("Module" or
// "Text") contains the pattern, without regard to letter case, stands out.
#include <string>
#include <string_view>

#include "traceview/row_store.h"

namespace traceview {

// The column choice as the Highlight dialog offers it, in the order of its entries.
enum HighlightColumnChoice : int { kHighlightModule = 0, kHighlightText = 1 };

struct HighlightRule {
    bool enabled = false;
    int column = kHighlightModule;
    std::string pattern;  // UTF-8

    // The list column the choice names; kColumnText for an unknown choice.
    int ListColumn() const;
    // Whether the rule is on and the chosen cell contains the pattern. An empty pattern
    // marks no row: a rule switched on before its pattern is typed must not light up all.
    bool Matches(const RowView& row) const;
    bool operator==(const HighlightRule&) const = default;
};

// The dialog's names of the two choices: "Module" and "Text".
std::string_view HighlightColumnName(int choice);

// Whether text contains pattern, both shown as the list shows them (UTF-8 where valid, else
// Windows-1252), letters compared without regard to case. Case is folded for the Latin
// letters of ASCII and Latin-1, which covers the texts modules write.
bool ContainsIgnoringCase(std::string_view text, std::string_view pattern);

}  // namespace traceview
