#pragma once
// The batches JetStream has not yet acknowledged, oldest first, within a byte bound. When a new
// batch does not fit, the oldest go and their lines are counted as lost, so the count can
// travel on in a later batch: every traced line is either delivered or counted.
#include <cstdint>
#include <deque>
#include <string>

namespace fleet {

struct SpooledBatch {
    uint64_t sequence = 0;
    std::string subject;
    std::string bytes;       // the encoded batch
    uint64_t lines = 0;      // traced lines it delivers
    uint64_t lostCount = 0;  // lost lines it reports
};

class BatchSpool {
  public:
    explicit BatchSpool(size_t capacityBytes) : capacity_(capacityBytes) {}

    // Adds batch at the back, dropping the oldest batches until it fits. A batch larger than
    // the whole spool is dropped itself.
    void Push(SpooledBatch batch);
    // Removes the oldest count batches, which JetStream acknowledged.
    void PopFront(size_t count);

    const std::deque<SpooledBatch>& Batches() const { return batches_; }
    bool Empty() const { return batches_.empty(); }
    size_t Bytes() const { return bytes_; }
    // Lines dropped and not yet handed on; TakeLost hands them on and starts again from 0.
    uint64_t Lost() const { return lost_; }
    uint64_t TakeLost();
    // Traced lines dropped since the spool began, reports of losses not included.
    uint64_t DroppedLines() const { return droppedLines_; }

  private:
    void Drop(const SpooledBatch& batch);

    size_t capacity_;
    size_t bytes_ = 0;
    uint64_t lost_ = 0;
    uint64_t droppedLines_ = 0;
    std::deque<SpooledBatch> batches_;
};

}  // namespace fleet
