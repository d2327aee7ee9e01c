/*
 * Keeps a byte-bounded queue of batches. Push evicts from the front until the new batch fits, and
 * PopFront removes acknowledged batches. Drop adds the lines of every evicted or rejected batch to
 * the lost count, which TakeLost hands out and resets.
 */
#include "fleet/batch_spool.h"

namespace fleet {

void BatchSpool::Push(SpooledBatch batch) {
    if (batch.bytes.size() > capacity_) {
        Drop(batch);
        return;
    }
    // The loop stops at an empty spool; the size check above has already ensured the batch fits
    // there.
    while (!batches_.empty() && bytes_ + batch.bytes.size() > capacity_) {
        // Drop must read the front batch before it is popped.
        Drop(batches_.front());
        bytes_ -= batches_.front().bytes.size();
        batches_.pop_front();
    }
    bytes_ += batch.bytes.size();
    batches_.push_back(std::move(batch));
}

void BatchSpool::PopFront(size_t count) {
    for (; count > 0 && !batches_.empty(); --count) {
        bytes_ -= batches_.front().bytes.size();
        batches_.pop_front();
    }
}

uint64_t BatchSpool::TakeLost() {
    const uint64_t lost = lost_;
    lost_ = 0;
    return lost;
}

// A dropped loss report is no loss of lines, but its count must travel again.
void BatchSpool::Drop(const SpooledBatch& batch) {
    lost_ += batch.lines + batch.lostCount;
    droppedLines_ += batch.lines;
}

}  // namespace fleet
