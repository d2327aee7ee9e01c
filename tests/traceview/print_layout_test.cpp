// Printed pages of the trace list: rows per page, page count, the rows of each page and the
// columns cut at the page's edge.
#include "traceview/print_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace traceview {
namespace {

const std::vector<ColumnPlace> kListOrder = {{0, 0, 45}, {1, 0, 100}, {2, 0, 60}, {3, 0, 450}};

TEST(PrintLayout, RowsPerPageAndPages) {
    struct Case {
        int pageHeight;
        int lineHeight;
        size_t rows;
        int rowsPerPage;
        int pages;
        size_t rowsOnLastPage;
    };
    // Header line, half a line of gap, rows, half a line of gap, footer line.
    const Case cases[] = {
        {1000, 20, 0, 47, 1, 0},  // an empty list prints one page with its header
        {1000, 20, 47, 47, 1, 47}, {1000, 20, 48, 47, 2, 1}, {1000, 20, 100, 47, 3, 6},
        {30, 20, 3, 1, 3, 1},     // not even one line fits: one row a page all the same
        {1000, 0, 2, 998, 1, 2},  // a line height of 0 counts as 1, without gaps
    };
    for (const Case& c : cases) {
        PrintLayout layout(800, c.pageHeight, c.lineHeight, kListOrder);
        EXPECT_EQ(layout.RowsPerPage(), c.rowsPerPage) << c.pageHeight << "/" << c.lineHeight;
        EXPECT_EQ(layout.PageCount(c.rows), c.pages);
        EXPECT_EQ(layout.RowsOn(c.pages - 1, c.rows), c.rowsOnLastPage);
        EXPECT_EQ(layout.RowsOn(c.pages, c.rows), 0u);
    }
}

TEST(PrintLayout, EveryRowOnExactlyOnePageInOrder) {
    PrintLayout layout(800, 500, 20, kListOrder);
    const size_t rows = 1000;
    size_t next = 0;
    for (int page = 0; page < layout.PageCount(rows); ++page) {
        EXPECT_EQ(layout.FirstRow(page), next);
        next += layout.RowsOn(page, rows);
    }
    EXPECT_EQ(next, rows);
}

TEST(PrintLayout, RowsBetweenHeaderAndFooter) {
    PrintLayout layout(800, 1000, 20, kListOrder);
    EXPECT_GT(layout.RowTop(0), layout.HeaderRuleY());
    EXPECT_GT(layout.HeaderRuleY(), layout.HeaderTop() + layout.LineHeight() - 1);
    int lastRowBottom = layout.RowTop(layout.RowsPerPage() - 1) + layout.LineHeight();
    EXPECT_LE(lastRowBottom, layout.FooterTop());
}

TEST(PrintLayout, ColumnsKeepTheListsOrderAndAreCutAtThePageEdge) {
    struct Case {
        int pageWidth;
        std::vector<ColumnPlace> order;
        std::vector<ColumnPlace> placed;
    };
    const Case cases[] = {
        {1000, kListOrder, {{0, 0, 45}, {1, 45, 100}, {2, 145, 60}, {3, 205, 450}}},
        {400, kListOrder, {{0, 0, 45}, {1, 45, 100}, {2, 145, 60}, {3, 205, 195}}},
        {145, kListOrder, {{0, 0, 45}, {1, 45, 100}}},  // a column starting at the edge
        {1000,
         {{3, 0, 300}, {0, 0, 45}, {2, 0, 0}, {1, 0, 100}},  // dragged order, a hidden column
         {{3, 0, 300}, {0, 300, 45}, {1, 345, 100}}},
    };
    for (const Case& c : cases) {
        PrintLayout layout(c.pageWidth, 1000, 20, c.order);
        EXPECT_EQ(layout.Columns(), c.placed) << "page width " << c.pageWidth;
    }
}

TEST(PrintLayout, FooterNamesPageAndCount) {
    EXPECT_EQ(PageFooterText(0, 1), "Page 1 of 1");
    EXPECT_EQ(PageFooterText(4, 12), "Page 5 of 12");
}

}  // namespace
}  // namespace traceview
