#pragma once
// Prints every row the moment the trace list adds it: the four column texts TAB-separated,
// ended by LF (a line feed inside a text becomes a line end). One write and one flush per
// batch, so a block of thousands of rows costs one system call.
#include <cstdio>
#include <string>

#include "traceview/korvix_view.h"

namespace app {

class ConsoleRowPrinter final : public traceview::TraceViewObserver {
  public:
    ConsoleRowPrinter(const traceview::CKorvixView& view, std::FILE* out)
        : view_(view), out_(out) {}
    void RowsAdded(size_t first, size_t count) override;

  private:
    const traceview::CKorvixView& view_;
    std::FILE* out_;
    std::string buffer_;
};

}  // namespace app
