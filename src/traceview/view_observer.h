#pragma once
// How whoever shows the trace list (a window, the console) learns of its changes: the view
// tells its observers itself of rows appended, rows the cap trims, a clear and a new
// highlight rule, so nobody who changes the view has to pass the change on. Changes come in
// batches: one notice of added rows per trace block, own line or file read, never one per row
// of a block.
#include <cstddef>

namespace traceview {

class TraceViewObserver {
  public:
    virtual ~TraceViewObserver() = default;

    // Rows [first, first + count) were appended at the bottom and can be read now. Rows that
    // the cap takes away again in the same batch are included; their removal follows.
    virtual void RowsAdded(size_t first, size_t count) = 0;
    // The first count rows are gone (trimmed by the cap or cleared); every later row moved up
    // by count.
    virtual void RowsRemoved(size_t /*count*/) {}
    // The last row should be brought at least partly into view.
    virtual void ScrollToEnd() {}
    // The highlight rule changed, so any row may be marked differently now.
    virtual void HighlightChanged() {}
};

}  // namespace traceview
