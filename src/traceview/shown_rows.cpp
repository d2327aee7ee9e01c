/*
 * Maps shown rows to view indices. Each row the filter passes is stored as its view index plus
 * removedBefore_, so the stored positions ascend from head_ and trimming the view moves none of
 * them. ViewIndex subtracts removedBefore_ again.
 */
#include "traceview/shown_rows.h"

#include <utility>

namespace traceview {

ShownRows::ShownRows(const CKorvixView& view) : view_(view) {}

void ShownRows::SetFilter(std::optional<RowFilter> filter) {
    filter_ = std::move(filter);
    head_ = 0;
    count_ = 0;
    if (filter_) Added(0, view_.RowCount());
}

size_t ShownRows::ViewIndex(size_t index) const {
    if (!filter_) return index;
    return static_cast<size_t>(Slot(index) - removedBefore_);
}

size_t ShownRows::Added(size_t first, size_t count) {
    if (!filter_) return count;
    size_t before = count_;
    for (size_t index = first; index < first + count; ++index) {
        if (filter_->Passes(view_.Row(index))) Push(removedBefore_ + index);
    }
    return count_ - before;
}

size_t ShownRows::Removed(size_t count) {
    // Counted even without a filter, so a filter set later computes positions from the true first
    // row.
    removedBefore_ += count;
    if (!filter_) return count;
    size_t gone = 0;
    while (gone < count_ && Slot(gone) < removedBefore_) ++gone;
    head_ = (head_ + gone) & (capacity_ - 1);
    count_ -= gone;
    return gone;
}

void ShownRows::Push(uint64_t position) {
    if (count_ == capacity_) Grow();
    Slot(count_++) = position;
}

void ShownRows::Grow() {
    size_t capacity = capacity_ == 0 ? kMinimumRing : 2 * capacity_;
    auto ring = std::make_unique<uint64_t[]>(capacity);
    for (size_t index = 0; index < count_; ++index) ring[index] = Slot(index);
    ring_ = std::move(ring);
    capacity_ = capacity;
    head_ = 0;
}

}  // namespace traceview
