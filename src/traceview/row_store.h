#pragma once
// The rows of the trace list: four texts and a kind each, appended at the bottom and removed
// from the top. The texts of all rows live in large shared chunks (one copy per row, no
// allocation per row), so a full list of short rows costs little more than its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

namespace traceview {

// 1 for a row made from a module's trace line, 0 for every other row (own lines, the system
// report, rows read from a file).
enum class RowKind : uint8_t { Other = 0, Trace = 1 };

// The columns in their fixed order.
enum Column : int { kColumnNumber = 0, kColumnTime = 1, kColumnModule = 2, kColumnText = 3 };
inline constexpr int kColumnCount = 4;

// The four texts of a row, in column order; views into memory the caller owns.
struct RowTexts {
    std::string_view number;
    std::string_view time;
    std::string_view module;
    std::string_view text;
};

// Read access to one stored row, and its texts, valid until the row is removed (rows added
// or removed meanwhile do not move them).
class RowView {
  public:
    std::string_view Text(int column) const;
    RowTexts Texts() const;
    RowKind Kind() const { return kind_; }

  private:
    friend class RowStore;
    RowView(const char* bytes, const uint32_t (&ends)[kColumnCount], RowKind kind)
        : bytes_(bytes), ends_{ends[0], ends[1], ends[2], ends[3]}, kind_(kind) {}

    const char* bytes_;
    // A copy: the records move when the store grows or shrinks, the texts never do.
    uint32_t ends_[kColumnCount];
    RowKind kind_;
};

class RowStore {
  public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    size_t Count() const { return count_; }
    // Index 0 is the oldest row.
    RowView At(size_t index) const;

    void Append(const RowTexts& texts, RowKind kind);
    // Removes the first count rows (all of them when count is larger).
    void RemoveFirst(size_t count);
    void Clear();

  private:
    // The fewest records the ring keeps room for once it has grown.
    static constexpr size_t kMinimumRing = 1024;

    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
        size_t rows = 0;  // rows whose texts lie in this chunk
    };
    struct Record {
        const char* bytes;  // the four texts, one after the other
        uint32_t ends[kColumnCount];
        RowKind kind;
    };

    // The record for a new row at the end of the ring.
    Record& NewRecord();
    void ResizeRing(size_t capacity);
    char* Reserve(size_t size);
    // Makes a chunk with room for size bytes the last one.
    void AddChunk(size_t size);
    void ReleaseFrontChunk();

    // The records in a ring whose size is a power of two: the oldest at head_, count_ of them.
    std::unique_ptr<Record[]> ring_;
    size_t ringCapacity_ = 0;
    size_t head_ = 0;
    size_t count_ = 0;
    std::deque<Chunk> chunks_;
    std::unique_ptr<Chunk> spare_;
};

// Append and Reserve run once per trace line and are defined here so that they inline into
// the parsing loop.

inline RowStore::Record& RowStore::NewRecord() {
    if (count_ == ringCapacity_) ResizeRing(ringCapacity_ == 0 ? kMinimumRing : 2 * ringCapacity_);
    return ring_[(head_ + count_++) & (ringCapacity_ - 1)];
}

inline char* RowStore::Reserve(size_t size) {
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) AddChunk(size);
    Chunk& chunk = chunks_.back();
    char* place = chunk.bytes.get() + chunk.used;
    chunk.used += size;
    ++chunk.rows;
    return place;
}

namespace detail {

// Copies part to place and returns the byte after it. Number, time and module are a few
// bytes each: two overlapping fixed-size copies cover them without a library call and
// without touching a byte outside the part.
[[gnu::always_inline]] inline char* CopyRowPart(char* place, std::string_view part) {
    const char* source = part.data();
    size_t size = part.size();
    if (size > 16) {
        std::memcpy(place, source, size);
    } else if (size >= 8) {
        std::memcpy(place, source, 8);
        std::memcpy(place + size - 8, source + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(place, source, 4);
        std::memcpy(place + size - 4, source + size - 4, 4);
    } else {
        for (size_t index = 0; index < size; ++index) place[index] = source[index];
    }
    return place + size;
}

}  // namespace detail

// The four parts are handled one by one on purpose: gathered into an array first, they are
// stored piecewise and read back whole, which stalls the processor on every row.
[[gnu::always_inline]] inline void RowStore::Append(const RowTexts& texts, RowKind kind) {
    // The offsets are 32-bit; a text beyond that is cut rather than stored wrongly.
    constexpr size_t kMaxRowBytes = UINT32_MAX;
    size_t head = texts.number.size() + texts.time.size() + texts.module.size();
    std::string_view text =
        texts.text.substr(0, kMaxRowBytes - (head < kMaxRowBytes ? head : kMaxRowBytes));
    Record& record = NewRecord();
    record.ends[kColumnNumber] = static_cast<uint32_t>(texts.number.size());
    record.ends[kColumnTime] = static_cast<uint32_t>(texts.number.size() + texts.time.size());
    record.ends[kColumnModule] = static_cast<uint32_t>(head);
    record.ends[kColumnText] = static_cast<uint32_t>(head + text.size());
    char* place = Reserve(head + text.size());
    record.bytes = place;
    record.kind = kind;
    place = detail::CopyRowPart(place, texts.number);
    place = detail::CopyRowPart(place, texts.time);
    place = detail::CopyRowPart(place, texts.module);
    detail::CopyRowPart(place, text);
}

}  // namespace traceview
