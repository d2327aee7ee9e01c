#pragma once
// What the trace list's context menu asks of the find bar and the highlight rules: find a
// row's text, and mark the rows of a module. The list offers these items only while it has
// somebody to ask.
#include <string_view>

namespace traceview {

class RowMarking {
  public:
    virtual ~RowMarking() = default;

    // Opens the find bar with text as what to find, taken literally, and goes to its next
    // match.
    virtual void FindText(std::string_view text) = 0;
    // Adds a highlight rule that marks the rows of module in a colour of its own.
    virtual void HighlightModule(std::string_view module) = 0;
};

}  // namespace traceview
