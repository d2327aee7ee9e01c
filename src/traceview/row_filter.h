#pragma once
// Which rows the trace list shows while its filter is on: the modules chosen in the filter
// bar, the own rows or not, and a text the Text column must contain and one it must not
// (each a plain substring or a regular expression, with or without regard to letter case).
// RowFilterSettings is what the bar holds; RowFilter is the same made ready to test rows at
// flood rates: Passes allocates nothing for a plain text.
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "traceview/row_store.h"

namespace traceview {

struct TextPattern {
    std::string text;  // UTF-8; empty: no condition
    bool regularExpression = false;
    bool matchCase = false;
    bool operator==(const TextPattern&) const = default;
};

struct ModuleChoice {
    std::string name;
    bool shown = true;
    bool operator==(const ModuleChoice&) const = default;
};

struct RowFilterSettings {
    // The modules the user decided on, in the bar's order; letter case does not count.
    std::vector<ModuleChoice> modules;
    // Rows of modules not listed (yet): a module registered later, rows read from a file.
    bool otherModulesShown = true;
    // The monitor's own rows (module "Korvix", not from a module's trace line).
    bool ownRowsShown = true;
    TextPattern include;
    TextPattern exclude;

    // Shows module's rows alone: every other module, own rows and unlisted modules hidden.
    void ShowOnlyModule(std::string_view module);
    void HideModule(std::string_view module);
    // Adds the names not listed yet, shown as unlisted modules are, keeping the choices made.
    void ListModules(const std::vector<std::string>& names);
    // Whether every row passes, so that no filter needs to run.
    bool ShowsAll() const;
    bool operator==(const RowFilterSettings&) const = default;
};

// A text condition made ready: a substring search or a compiled expression.
class TextCondition {
  public:
    // An error text for a regular expression that cannot be compiled.
    static std::variant<TextCondition, std::string> Make(const TextPattern& pattern);
    bool Matches(std::string_view text) const;

  private:
    TextCondition() = default;
    bool ContainsIgnoringAsciiCase(std::string_view text) const;

    std::string text_;  // in capitals for a search without regard to case
    bool matchCase_ = false;
    // Shared: a filter is copied into the list's model, the expression is not changed.
    std::shared_ptr<const std::regex> expression_;
};

class RowFilter {
  public:
    // The filter of the settings, or what is wrong with them in a sentence for the user.
    static std::variant<RowFilter, std::string> Make(const RowFilterSettings& settings);
    bool Passes(const RowView& row) const;

  private:
    RowFilter() = default;
    bool ModuleShown(const RowView& row) const;

    std::vector<std::string> shownModules_;
    std::vector<std::string> hiddenModules_;
    bool otherModulesShown_ = true;
    bool ownRowsShown_ = true;
    std::optional<TextCondition> include_;
    std::optional<TextCondition> exclude_;
};

}  // namespace traceview
