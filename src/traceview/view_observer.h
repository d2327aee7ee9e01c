#pragma once
// How whoever shows the trace list (a window, the console) learns of its changes. Changes
// come in batches: one notice of added rows per trace block, own line or file read, never
// one per row of a block.
#include <cstddef>

namespace traceview {

class TraceViewObserver {
  public:
    virtual ~TraceViewObserver() = default;

    // Rows [first, first + count) were appended at the bottom and can be read now. Rows that
    // the cap takes away again in the same batch are included; their removal follows.
    virtual void RowsAdded(size_t first, size_t count) = 0;
    // The first count rows are gone; every later row moved up by count.
    virtual void RowsRemoved(size_t /*count*/) {}
    // The last row should be brought at least partly into view.
    virtual void ScrollToEnd() {}
};

}  // namespace traceview
