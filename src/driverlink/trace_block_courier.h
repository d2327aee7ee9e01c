#pragma once
// The hand-over of trace blocks from the reader thread to the trace view on the
// user-interface thread.
#include <atomic>
#include <memory>

#include "platform/message_loop.h"

namespace driverlink {

// Who takes the blocks on the user-interface thread.
class TraceBlockTarget {
  public:
    virtual ~TraceBlockTarget() = default;
    // Parses the block in place before it returns.
    virtual void TakeTraceBlock(char* block) = 0;
};

class TraceBlockCourier {
  public:
    // Deliveries start held; the loop and the target must outlive the courier.
    TraceBlockCourier(platform::MessageLoop& loop, TraceBlockTarget& target);
    // Holds the deliveries: a call still queued for the loop then does nothing.
    ~TraceBlockCourier();
    TraceBlockCourier(const TraceBlockCourier&) = delete;
    TraceBlockCourier& operator=(const TraceBlockCourier&) = delete;

    // 1 while the trace view can take trace blocks; the view sets it after its initial update
    // and clears it first thing when it goes away.
    std::atomic<int>& ViewReady();

    // The connection's block handler: sends the block to the target and returns once the
    // target has taken it on the loop's thread, or dropped it because ViewReady was not 1 when
    // the loop came to it. Runs on the reader thread, never on the loop's thread.
    void Deliver(char* block);

    // While deliveries are held, Deliver returns at once, also a call already waiting for the
    // view; a block handed over after the hold is never taken. Closing the connection holds
    // them first so that it never waits on a view that waits for it; opening releases them.
    void Hold();
    void Release();

  private:
    class Hand;

    platform::MessageLoop& loop_;
    // Shared with the calls on their way through the loop, which may outlive the courier.
    std::shared_ptr<Hand> hand_;
};

}  // namespace driverlink
