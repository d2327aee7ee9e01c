/*
 * Turns the filter bar's settings into a RowFilter and tests rows with it. The module choices are
 * split into a shown and a hidden list, and each text pattern becomes a TextCondition. Passes
 * checks the module first and tests the two texts only for rows that pass that check. The filter
 * copies what it needs, so a filter made earlier does not see later changes to the settings.
 */
#include "traceview/row_filter.h"

#include <algorithm>

#include "text/ascii_case.h"
#include "traceview/korvix_view.h"

namespace traceview {
namespace {

using text::EqualsIgnoringCase;
using text::ToUpperAscii;

ModuleChoice* FindChoice(std::vector<ModuleChoice>& modules, std::string_view name) {
    auto found = std::find_if(modules.begin(), modules.end(), [name](const ModuleChoice& choice) {
        return EqualsIgnoringCase(choice.name, name);
    });
    // The pointer points into modules and stays valid only until the vector grows.
    return found == modules.end() ? nullptr : &*found;
}

bool Listed(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [name](const std::string& listed) {
        return EqualsIgnoringCase(listed, name);
    });
}

bool IsOwnRow(const RowView& row) {
    // Here the module name is compared exactly, unlike the case-blind module lists.
    return row.Kind() == RowKind::Other && row.Text(kColumnModule) == CKorvixView::kOwnModule;
}

// A matcher for a pattern with a text, nothing for an empty one; the error of a bad one.
std::variant<std::optional<TextCondition>, std::string> MatcherFor(const TextPattern& pattern,
                                                                   const char* role) {
    // An empty text sets no condition, so the filter does not test it.
    if (pattern.text.empty()) return std::optional<TextCondition>();
    auto made = TextCondition::Make(pattern);
    if (auto* error = std::get_if<std::string>(&made)) {
        // role names the pattern in the message, as in "The text to exclude is no valid regular
        // expression: ...".
        return std::string("The text to ") + role + " is no valid regular expression: " + *error;
    }
    return std::optional<TextCondition>(std::get<TextCondition>(std::move(made)));
}

}  // namespace

void RowFilterSettings::ShowOnlyModule(std::string_view module) {
    // Every entry whose name matches in any letter case is shown, so duplicates that differ only
    // in case all stay visible.
    for (ModuleChoice& choice : modules) choice.shown = EqualsIgnoringCase(choice.name, module);
    if (FindChoice(modules, module) == nullptr) modules.push_back({std::string(module), true});
    otherModulesShown = false;
    ownRowsShown = false;
}

void RowFilterSettings::HideModule(std::string_view module) {
    if (ModuleChoice* choice = FindChoice(modules, module)) {
        choice->shown = false;
    } else {
        modules.push_back({std::string(module), false});
    }
}

void RowFilterSettings::ListModules(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // A new name takes the current choice for unlisted modules, so being listed neither makes
        // its rows appear nor makes them vanish.
        if (FindChoice(modules, name) == nullptr) modules.push_back({name, otherModulesShown});
    }
}

bool RowFilterSettings::ShowsAll() const {
    bool allModules = std::all_of(modules.begin(), modules.end(),
                                  [](const ModuleChoice& choice) { return choice.shown; });
    return allModules && otherModulesShown && ownRowsShown && include.text.empty() &&
           exclude.text.empty();
}

std::variant<TextCondition, std::string> TextCondition::Make(const TextPattern& pattern) {
    TextCondition matcher;
    matcher.matchCase_ = pattern.matchCase;
    if (!pattern.regularExpression) {
        // A case-blind search stores the pattern in capitals once, so each test upper-cases only
        // the row's letters.
        matcher.text_ = pattern.matchCase ? pattern.text : ToUpperAscii(pattern.text);
        return matcher;
    }
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (!pattern.matchCase) flags |= std::regex::icase;
    try {
        matcher.expression_ = std::make_shared<const std::regex>(pattern.text, flags);
    } catch (const std::regex_error& error) {
        return std::string(error.what());
    }
    return matcher;
}

bool TextCondition::Matches(std::string_view text) const {
    // A regular expression may match anywhere in the text, not only the whole of it.
    if (expression_) return std::regex_search(text.begin(), text.end(), *expression_);
    if (matchCase_) return text.find(text_) != std::string_view::npos;
    return ContainsIgnoringAsciiCase(text);
}

// A plain search that looks for the pattern's first letter in both cases before comparing the
// rest: no copy of the row's text is made.
bool TextCondition::ContainsIgnoringAsciiCase(std::string_view text) const {
    if (text_.empty()) return true;
    if (text.size() < text_.size()) return false;
    const char first = text_.front();
    // Example: for the pattern "ERR" in "an error", last is 8 - 3 = 5; at 3 the 'e' becomes 'E',
    // and "rr" compared in capitals with "RR" matches.
    const size_t last = text.size() - text_.size();
    for (size_t at = 0; at <= last; ++at) {
        // Only ASCII letters change case; other bytes, such as those of UTF-8 letters, must match
        // exactly.
        if (ToUpperAscii(text[at]) != first) continue;
        if (std::equal(text_.begin() + 1, text_.end(), text.begin() + at + 1,
                       [](char upper, char c) { return upper == ToUpperAscii(c); })) {
            return true;
        }
    }
    return false;
}

std::variant<RowFilter, std::string> RowFilter::Make(const RowFilterSettings& settings) {
    RowFilter filter;
    for (const ModuleChoice& choice : settings.modules) {
        (choice.shown ? filter.shownModules_ : filter.hiddenModules_).push_back(choice.name);
    }
    filter.otherModulesShown_ = settings.otherModulesShown;
    filter.ownRowsShown_ = settings.ownRowsShown;
    auto include = MatcherFor(settings.include, "include");
    // The include pattern is checked first, so when both are bad only its error is reported.
    if (auto* error = std::get_if<std::string>(&include)) return *error;
    auto exclude = MatcherFor(settings.exclude, "exclude");
    if (auto* error = std::get_if<std::string>(&exclude)) return *error;
    filter.include_ = std::get<std::optional<TextCondition>>(std::move(include));
    filter.exclude_ = std::get<std::optional<TextCondition>>(std::move(exclude));
    return filter;
}

bool RowFilter::Passes(const RowView& row) const {
    // The module test runs first, so rows of hidden modules cost no text search.
    if (!ModuleShown(row)) return false;
    std::string_view text = row.Text(kColumnText);
    if (include_ && !include_->Matches(text)) return false;
    return !(exclude_ && exclude_->Matches(text));
}

// Own rows are decided by their own choice even when a module bears the same name.
bool RowFilter::ModuleShown(const RowView& row) const {
    if (IsOwnRow(row)) return ownRowsShown_;
    std::string_view module = row.Text(kColumnModule);
    // A hidden module stays hidden even when it is also listed as shown, or when unlisted modules
    // are shown.
    if (Listed(hiddenModules_, module)) return false;
    // With unlisted modules hidden, a row passes only when its module is listed as shown.
    return otherModulesShown_ || Listed(shownModules_, module);
}

}  // namespace traceview
