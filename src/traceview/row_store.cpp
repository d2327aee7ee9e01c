#include "traceview/row_store.h"

#include <algorithm>
#include <bit>

namespace traceview {
namespace {

// Large enough that a chunk holds hundreds of typical rows, small enough that a list
// trimmed to a few rows gives its memory back soon.
constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

std::string_view RowView::Text(int column) const {
    if (column < 0 || column >= kColumnCount) return {};
    uint32_t begin = column == 0 ? 0 : ends_[column - 1];
    return {bytes_ + begin, ends_[column] - begin};
}

RowTexts RowView::Texts() const {
    return {Text(kColumnNumber), Text(kColumnTime), Text(kColumnModule), Text(kColumnText)};
}

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

RowView RowStore::At(size_t index) const {
    const Record& record = ring_[(head_ + index) & (ringCapacity_ - 1)];
    return RowView(record.bytes, record.ends, record.kind);
}

void RowStore::AddChunk(size_t size) {
    if (spare_ && size <= spare_->capacity) {
        chunks_.push_back(std::move(*spare_));
        spare_.reset();
        return;
    }
    Chunk chunk;
    chunk.capacity = std::max(size, kChunkSize);
    chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    chunks_.push_back(std::move(chunk));
}

void RowStore::ReleaseFrontChunk() {
    Chunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    // Keep one standard chunk for the next rows, so that a list at its cap does not
    // allocate and free a chunk every few hundred rows.
    if (!spare_ && chunk.capacity == kChunkSize) {
        chunk.used = 0;
        chunk.rows = 0;
        spare_ = std::make_unique<Chunk>(std::move(chunk));
    }
}

void RowStore::ResizeRing(size_t capacity) {
    auto ring = std::make_unique_for_overwrite<Record[]>(capacity);
    for (size_t index = 0; index < count_; ++index) {
        ring[index] = ring_[(head_ + index) & (ringCapacity_ - 1)];
    }
    ring_ = std::move(ring);
    ringCapacity_ = capacity;
    head_ = 0;
}

void RowStore::RemoveFirst(size_t count) {
    count = std::min(count, count_);
    for (size_t removed = 0; removed < count; ++removed) {
        head_ = (head_ + 1) & (ringCapacity_ - 1);
        --count_;
        Chunk& front = chunks_.front();
        if (--front.rows > 0) continue;
        if (chunks_.size() > 1) {
            ReleaseFrontChunk();
        } else {
            front.used = 0;
        }
    }
    // A list cut down to a small part of its former length gives the records' room back.
    if (ringCapacity_ > kMinimumRing && count_ < ringCapacity_ / 4) {
        ResizeRing(std::max(kMinimumRing, std::bit_ceil(2 * count_)));
    }
}

void RowStore::Clear() {
    ring_.reset();
    ringCapacity_ = 0;
    head_ = 0;
    count_ = 0;
    chunks_.clear();
    spare_.reset();
}

}  // namespace traceview
