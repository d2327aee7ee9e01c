// AppendTraceBlock on any bytes: it reads nothing outside the block it is given (the block is
// allocated with the input's exact size), every row it adds holds a text without line ends,
// and the cap holds.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_view.h"

using namespace traceview;
using namespace traceview::fuzzing;

namespace {

class AddedRows final : public TraceViewObserver {
  public:
    explicit AddedRows(const CKorvixView& view) : view_(view) {}
    void RowsAdded(size_t first, size_t count) override {
        for (size_t index = first; index < first + count; ++index) {
            RowView row = view_.Row(index);
            Require(row.Kind() == RowKind::Trace, "a block adds trace rows");
            std::string_view text = row.Text(kColumnText);
            Require(!text.empty(), "no row without text");
            Require(text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos,
                    "no line end inside a text");
            Require(row.Text(kColumnModule).size() <= 5, "module word of at most 5");
            Require(row.Text(kColumnTime).size() <= 19, "time word of at most 19");
        }
        added += count;
    }
    size_t added = 0;

  private:
    const CKorvixView& view_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kTraceBlockSize + 1) return 0;
    static FuzzView fuzz;
    // The first byte picks the cap; the rest is the block.
    fuzz.view.SetMaxLines(data[0] % 8);
    size_t blockSize = size - 1;
    auto block = std::make_unique<char[]>(blockSize);
    if (blockSize > 0) std::memcpy(block.get(), data + 1, blockSize);

    AddedRows rows(fuzz.view);
    fuzz.view.AddObserver(&rows);
    int64_t counterBefore = fuzz.view.LineCounter();
    fuzz.view.AppendTraceBlock(block.get(), blockSize);
    fuzz.view.RemoveObserver(&rows);

    Require(fuzz.view.LineCounter() - counterBefore == static_cast<int64_t>(rows.added),
            "one number per row");
    Require(fuzz.view.RowCount() <= static_cast<size_t>(fuzz.view.MaxLines()) + 1, "the cap holds");
    return 0;
}
