#pragma once
// What the trace list's context menu asks of the filter bar, which the frame owns: show only
// the rows of one module, hide the rows of one module. The list offers these items only while
// it has somebody to ask.
#include <string_view>

namespace traceview {

class RowNarrowing {
  public:
    virtual ~RowNarrowing() = default;

    // The filter shows the rows of module alone.
    virtual void ShowOnlyModule(std::string_view module) = 0;
    // The filter hides the rows of module.
    virtual void HideModule(std::string_view module) = 0;
};

}  // namespace traceview
