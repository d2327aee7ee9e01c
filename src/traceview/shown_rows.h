#pragma once
// Which of a view's rows the trace list shows: all of them, or those a RowFilter passes. Kept
// in step with the view by the notices of rows added and removed: each new row is tested
// once, and the shown ones are kept as positions in a ring that grows by doubling, so that a
// flood costs no allocation per row. Positions count every row the view ever held, so that
// rows trimmed at the top move none of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "traceview/korvix_view.h"
#include "traceview/row_filter.h"

namespace traceview {

class ShownRows {
  public:
    explicit ShownRows(const CKorvixView& view);

    // Tests all of the view's rows again; no filter shows every row.
    void SetFilter(std::optional<RowFilter> filter);
    bool Filtering() const { return filter_.has_value(); }

    size_t Count() const { return filter_ ? count_ : view_.RowCount(); }
    // The view's index of the shown row at index (0 is the oldest).
    size_t ViewIndex(size_t index) const;

    // The view appended rows [first, first + count); returns how many of them are shown.
    size_t Added(size_t first, size_t count);
    // The view removed its first count rows; returns how many shown rows went with them.
    size_t Removed(size_t count);

  private:
    void Push(uint64_t position);
    void Grow();
    uint64_t& Slot(size_t index) const { return ring_[(head_ + index) & (capacity_ - 1)]; }

    static constexpr size_t kMinimumRing = 1024;

    const CKorvixView& view_;
    std::optional<RowFilter> filter_;
    uint64_t removedBefore_ = 0;  // the position of the view's first row
    std::unique_ptr<uint64_t[]> ring_;
    size_t capacity_ = 0;  // a power of two, or 0
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace traceview
