#pragma once
// The rows of the trace list: four texts and a kind each, appended at the bottom and removed
// from the top. The texts of all rows live in large shared chunks (one copy per row, no
// allocation per row), so a full list of short rows costs little more than its bytes.
#include <cstddef>
#include <cstdint>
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

// Read access to one stored row. Valid until the row is removed.
class RowView {
  public:
    std::string_view Text(int column) const;
    RowTexts Texts() const;
    RowKind Kind() const { return kind_; }

  private:
    friend class RowStore;
    RowView(const char* bytes, const uint32_t* ends, RowKind kind)
        : bytes_(bytes), ends_(ends), kind_(kind) {}

    const char* bytes_;
    const uint32_t* ends_;
    RowKind kind_;
};

class RowStore {
  public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    size_t Count() const { return rows_.size(); }
    // Index 0 is the oldest row.
    RowView At(size_t index) const;

    void Append(const RowTexts& texts, RowKind kind);
    // Removes the first count rows (all of them when count is larger).
    void RemoveFirst(size_t count);
    void Clear();

  private:
    struct Chunk;
    struct Record {
        const char* bytes;  // the four texts, one after the other
        uint32_t ends[kColumnCount];
        RowKind kind;
    };

    char* Reserve(size_t size);
    void ReleaseFrontChunk();

    std::deque<Record> rows_;
    std::deque<Chunk> chunks_;
    std::unique_ptr<Chunk> spare_;
};

}  // namespace traceview
