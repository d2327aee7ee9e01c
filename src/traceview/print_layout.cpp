/*
 * Computes once how many rows fit on a page and where each visible column starts; the page, row
 * and position queries are plain arithmetic on those numbers.
 */
#include "traceview/print_layout.h"

#include <algorithm>

namespace traceview {

PrintLayout::PrintLayout(int pageWidth, int pageHeight, int lineHeight,
                         const std::vector<ColumnPlace>& columnsInOrder)
    : pageWidth_(std::max(1, pageWidth)),
      pageHeight_(std::max(1, pageHeight)),
      lineHeight_(std::max(1, lineHeight)),
      gap_(lineHeight_ / 2) {
    // Header line and footer line, each with a gap towards the rows.
    int rowSpace = pageHeight_ - 2 * lineHeight_ - 2 * gap_;
    rowsPerPage_ = std::max(1, rowSpace / lineHeight_);
    int left = 0;
    for (const ColumnPlace& place : columnsInOrder) {
        if (place.width <= 0) continue;
        if (left >= pageWidth_) break;
        // A column that reaches past the right edge is cut to what is left: on a page 500 wide, a
        // third 200-wide column at 400 gets 100.
        columns_.push_back({place.column, left, std::min(place.width, pageWidth_ - left)});
        left += place.width;
    }
}

int PrintLayout::PageCount(size_t rowCount) const {
    size_t perPage = static_cast<size_t>(rowsPerPage_);
    // Rounds up: 100 rows at 47 a page give 3 pages; 0 rows still give 1.
    return static_cast<int>(std::max<size_t>(1, (rowCount + perPage - 1) / perPage));
}

size_t PrintLayout::FirstRow(int page) const {
    return static_cast<size_t>(std::max(0, page)) * static_cast<size_t>(rowsPerPage_);
}

size_t PrintLayout::RowsOn(int page, size_t rowCount) const {
    size_t first = FirstRow(page);
    if (first >= rowCount) return 0;
    return std::min(rowCount - first, static_cast<size_t>(rowsPerPage_));
}

std::string PageFooterText(int page, int pageCount) {
    return "Page " + std::to_string(page + 1) + " of " + std::to_string(pageCount);
}

}  // namespace traceview
