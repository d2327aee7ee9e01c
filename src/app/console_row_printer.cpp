/*
 * Formats each batch of added rows into a buffer that is cleared but kept between batches, then
 * writes and flushes it once.
 */
#include "app/console_row_printer.h"

#include "traceview/row_format.h"

namespace app {

void ConsoleRowPrinter::RowsAdded(size_t first, size_t count) {
    buffer_.clear();
    for (size_t i = first; i < first + count; ++i)
        traceview::AppendRowLine(buffer_, view_.Row(i).Texts(), "\n");
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    std::fflush(out_);
}

}  // namespace app
