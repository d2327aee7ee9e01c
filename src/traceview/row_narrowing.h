#pragma once
// What the trace list's context menu asks of the find and filter bars, which the frame owns:
// find a row's text, show only the rows of one module, hide the rows of one module. The list
// offers these items only while it has somebody to ask.
#include <string_view>

namespace traceview {

class RowNarrowing {
  public:
    virtual ~RowNarrowing() = default;

    // Opens the find bar with text as what to find and goes to its next match.
    virtual void FindText(std::string_view text) = 0;
    // The filter shows the rows of module alone.
    virtual void ShowOnlyModule(std::string_view module) = 0;
    // The filter hides the rows of module.
    virtual void HideModule(std::string_view module) = 0;
};

}  // namespace traceview
