#pragma once
// Prints the rows of the trace list: the columns in the list's order and widths, in the
// list's font, a header line with the column titles on every page and the page number in
// the footer; a text longer than its column is cut there, and so at the page's edge.
#include <QFont>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "result/result.h"
#include "traceview/korvix_view.h"
#include "traceview/print_layout.h"

class QPainter;
class QPrinter;
class QWidget;

namespace traceview {

class TraceListPrinter {
  public:
    // columnsInOrder: the list's visible columns from left to right with their widths in
    // screen pixels at screenDpi; the printout keeps their size on paper.
    TraceListPrinter(const CKorvixView& view, std::vector<ColumnPlace> columnsInOrder,
                     const QFont& listFont, int screenDpi);

    // Prints the rows (the page range the printer names, else all); a failure when the
    // printer could not start or finish the job.
    korvix::Result<void> Print(QPrinter& printer) const;

  private:
    void PrintPage(QPainter& painter, const PrintLayout& layout, int page, int pageCount) const;
    void PrintRow(QPainter& painter, const PrintLayout& layout, size_t row, int top) const;

    const CKorvixView& view_;
    std::vector<ColumnPlace> columns_;
    QFont font_;
    int screenDpi_;
};

// The print dialog with a "Preview..." button next to its own; print is called with the
// chosen printer, or by the preview for each rendering.
void RunPrintDialog(QWidget& parent, const std::function<void(QPrinter&)>& print);

}  // namespace traceview
