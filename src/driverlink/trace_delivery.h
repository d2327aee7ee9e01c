#pragma once
// The hand-over of trace blocks from the reader thread to the trace view.
#include <atomic>

namespace driverlink {

// 1 while the trace view can take trace blocks; the view sets it after its initial update
// and clears it first thing when it goes away.
extern std::atomic<int> ViewReady;

// The TraceBlockHandler of the document: sends WM_TRACEBLOCK with the block's address to
// the main frame's active view and returns once the view has handled it on the loop's
// thread. Drops the block while ViewReady is not 1 or when frame, view or loop is missing.
// Runs on the reader thread, never on the loop's thread.
void DeliverTraceBlock(char* block);

// While deliveries are held, DeliverTraceBlock returns at once, also a call already
// waiting for the view; a block handed over after the hold is never handled. Closing the
// connection holds them so that it never waits on a view that waits for it; opening
// releases them.
void HoldDeliveries();
void ReleaseDeliveries();

}  // namespace driverlink
