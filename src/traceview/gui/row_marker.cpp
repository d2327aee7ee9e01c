/*
 * Adds a module highlight rule to a copy of the view's rules, and hands the copy back only once
 * the rule was added. On failure, the view's rules stay untouched.
 */
#include "traceview/gui/row_marker.h"

namespace traceview {

void RowMarker::HighlightModule(std::string_view module) {
    HighlightRules rules = view_.MoreHighlights();
    if (!rules.AddModuleRule(module)) {
        view_.AppendOwnLine("No highlight rule added: there are " +
                            std::to_string(HighlightRules::kMaxRules) + " already.");
        return;
    }
    view_.SetMoreHighlights(std::move(rules));
}

}  // namespace traceview
