#include "traceview/row_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace traceview {
namespace {

// Large enough that a chunk holds hundreds of typical rows, small enough that a list
// trimmed to a few rows gives its memory back soon.
constexpr size_t kChunkSize = 64 * 1024;

}  // namespace

struct RowStore::Chunk {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
    size_t used = 0;
    size_t rows = 0;  // rows whose texts lie in this chunk
};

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
    const Record& record = rows_[index];
    return RowView(record.bytes, record.ends, record.kind);
}

char* RowStore::Reserve(size_t size) {
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
        if (spare_ && size <= spare_->capacity) {
            chunks_.push_back(std::move(*spare_));
            spare_.reset();
        } else {
            Chunk chunk;
            chunk.capacity = std::max(size, kChunkSize);
            chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.capacity);
            chunks_.push_back(std::move(chunk));
        }
    }
    Chunk& chunk = chunks_.back();
    char* place = chunk.bytes.get() + chunk.used;
    chunk.used += size;
    ++chunk.rows;
    return place;
}

void RowStore::Append(const RowTexts& texts, RowKind kind) {
    // The offsets are 32-bit; a text beyond that is cut rather than stored wrongly.
    constexpr size_t kMaxRowBytes = std::numeric_limits<uint32_t>::max();
    size_t head = texts.number.size() + texts.time.size() + texts.module.size();
    const std::string_view parts[kColumnCount] = {
        texts.number, texts.time, texts.module,
        texts.text.substr(0, kMaxRowBytes - std::min(head, kMaxRowBytes))};
    // Filled in place: a record built aside and copied in stalls on the copy.
    Record& record = rows_.emplace_back();
    size_t total = 0;
    for (int column = 0; column < kColumnCount; ++column) {
        total += parts[column].size();
        record.ends[column] = static_cast<uint32_t>(total);
    }
    char* place = Reserve(total);
    record.bytes = place;
    record.kind = kind;
    for (const std::string_view& part : parts) {
        if (!part.empty()) std::memcpy(place, part.data(), part.size());
        place += part.size();
    }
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

void RowStore::RemoveFirst(size_t count) {
    count = std::min(count, rows_.size());
    for (size_t removed = 0; removed < count; ++removed) {
        rows_.pop_front();
        Chunk& front = chunks_.front();
        if (--front.rows > 0) continue;
        if (chunks_.size() > 1) {
            ReleaseFrontChunk();
        } else {
            front.used = 0;
        }
    }
}

void RowStore::Clear() {
    rows_.clear();
    chunks_.clear();
    spare_.reset();
}

}  // namespace traceview
