#pragma once
// Where the rows of the trace list go on printed pages: a header line with the column
// titles at the top of every page, the rows below it, the page number in the footer. All
// lengths are in the page's own units; columns keep the list's order and widths and are cut
// at the page's right edge.
#include <cstddef>
#include <string>
#include <vector>

namespace traceview {

struct ColumnPlace {
    int column = 0;  // the list's column number
    int left = 0;
    int width = 0;
    bool operator==(const ColumnPlace&) const = default;
};

class PrintLayout {
  public:
    // columnsInOrder: the columns as the list shows them from left to right, with their
    // widths (left is ignored). Columns of width 0 (hidden ones) are left out.
    PrintLayout(int pageWidth, int pageHeight, int lineHeight,
                const std::vector<ColumnPlace>& columnsInOrder);

    // At least 1, also when not even one line fits below the header.
    int RowsPerPage() const { return rowsPerPage_; }
    // At least 1: an empty list still prints a page with its header.
    int PageCount(size_t rowCount) const;
    // The rows [first, first + count) of a page counted from 0.
    size_t FirstRow(int page) const;
    size_t RowsOn(int page, size_t rowCount) const;

    const std::vector<ColumnPlace>& Columns() const { return columns_; }
    int LineHeight() const { return lineHeight_; }
    int HeaderTop() const { return 0; }
    // Where the line under the header is drawn.
    int HeaderRuleY() const { return lineHeight_ + gap_ / 2; }
    int RowTop(int lineOnPage) const { return lineHeight_ + gap_ + lineOnPage * lineHeight_; }
    int FooterTop() const { return pageHeight_ - lineHeight_; }
    int PageWidth() const { return pageWidth_; }

  private:
    int pageWidth_;
    int pageHeight_;
    int lineHeight_;
    int gap_;
    int rowsPerPage_;
    std::vector<ColumnPlace> columns_;
};

// The footer's text: "Page 2 of 5".
std::string PageFooterText(int page, int pageCount);

}  // namespace traceview
