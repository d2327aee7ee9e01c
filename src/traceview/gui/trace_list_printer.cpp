/*
 * Prints the trace list's rows through a QPainter onto a QPrinter, scaled so that one painter unit
 * is one screen pixel and the columns keep their on-screen size on paper. Print turns the
 * printer's page into a PrintLayout, picks the page range and calls PrintPage once per page.
 * PrintPage draws the bold header, its rule, the page's rows through PrintRow and the centred
 * footer. RunPrintDialog wraps QPrintDialog with an extra preview button and hands the chosen
 * printer to a callback, which the preview may call again for each rendering.
 */
#include "traceview/gui/trace_list_printer.h"

#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "traceview/column_layout.h"
#include "traceview/gui/row_colours.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

// Applied on both sides of a column, so the text gets width minus twice this.
constexpr int kCellPadding = 3;  // screen pixels between a column's edge and its text
// A dialog result apart from QDialog's Rejected (0) and Accepted (1), so the code after exec can
// tell the preview button from OK and Cancel.
constexpr int kPreviewResult = 2;

// Example: a column at left 100 and width 80 gives a cell from x 103 that is 74 wide; a column 4
// wide gives width 0 rather than a negative one.
QRect CellRect(const ColumnPlace& place, int top, int lineHeight) {
    return {place.left + kCellPadding, top, std::max(0, place.width - 2 * kCellPadding),
            lineHeight};
}

// The destination a failure names: the file for a print to file, else the printer.
QString Destination(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

korvix::Failure PrintingFailed(const QPrinter& printer) {
    return korvix::Fail("Printing to " + Destination(printer).toStdString() + " has failed !");
}

}  // namespace

TraceListPrinter::TraceListPrinter(const CKorvixView& view, std::vector<ColumnPlace> columnsInOrder,
                                   const QFont& listFont, int screenDpi)
    : view_(view), columns_(std::move(columnsInOrder)), font_(listFont), screenDpi_(screenDpi) {
    // The painter works in screen pixels (see Print), so the font is fixed in them too: a
    // point size would be scaled to the printer twice.
    font_.setPixelSize(QFontInfo(listFont).pixelSize());
}

korvix::Result<void> TraceListPrinter::Print(QPrinter& printer) const {
    QPainter painter;
    // If the job cannot start, no page is drawn and the failure names the destination.
    if (!painter.begin(&printer)) return PrintingFailed(printer);
    // Screen pixels as the unit, so that the columns keep their size on paper.
    double scaleX = printer.logicalDpiX() / double(std::max(1, screenDpi_));
    double scaleY = printer.logicalDpiY() / double(std::max(1, screenDpi_));
    painter.scale(scaleX, scaleY);
    painter.setFont(font_);
    // The paint rectangle is in printer pixels; dividing by the scale turns it into screen pixels,
    // so a 4800-pixel-wide page at 6.25 lays out 768 units.
    QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Two extra pixels separate consecutive lines.
    int lineHeight = QFontMetrics(font_).height() + 2;
    PrintLayout layout(int(page.width() / scaleX), int(page.height() / scaleY), lineHeight,
                       columns_);

    int pageCount = layout.PageCount(view_.RowCount());
    int first = 0;
    int last = pageCount - 1;
    // Pages in the printer are numbered from 1 and fromPage 0 means no range was chosen. With 5
    // pages, 4 to 9 prints indices 3 and 4; 7 to 9 gives first min(6, 4) = 4 and prints the last
    // page only.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::min(printer.fromPage() - 1, last);
        last = std::clamp(printer.toPage() - 1, first, last);
    }
    bool ok = true;
    for (int index = first; index <= last && ok; ++index) {
        // A new sheet is started only between pages; if it fails, the loop stops and the job is
        // reported as failed.
        if (index > first) ok = printer.newPage();
        if (ok) PrintPage(painter, layout, index, pageCount);
    }
    // end() runs even after a failure so that the painter is closed; the printer's own error state
    // also counts.
    ok = painter.end() && ok && printer.printerState() != QPrinter::Error;
    if (ok) return {};
    return PrintingFailed(printer);
}

void TraceListPrinter::PrintPage(QPainter& painter, const PrintLayout& layout, int page,
                                 int pageCount) const {
    int lineHeight = layout.LineHeight();
    const int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // The header uses a bold copy of the list font; the plain font is set back before the rows are
    // drawn.
    QFont headerFont = font_;
    headerFont.setBold(true);
    painter.setFont(headerFont);
    painter.setPen(Qt::black);
    for (const ColumnPlace& place : layout.Columns()) {
        painter.drawText(CellRect(place, layout.HeaderTop(), lineHeight), textFlags,
                         DisplayQString(ColumnLayout::Title(place.column)));
    }
    // The rule under the header spans the whole page width.
    painter.drawLine(0, layout.HeaderRuleY(), layout.PageWidth(), layout.HeaderRuleY());
    painter.setFont(font_);

    size_t first = layout.FirstRow(page);
    size_t count = layout.RowsOn(page, view_.RowCount());
    for (size_t line = 0; line < count; ++line) {
        PrintRow(painter, layout, first + line, layout.RowTop(static_cast<int>(line)));
    }
    // PrintRow may have left a row's own text colour as the pen, so the footer sets black again.
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, layout.FooterTop(), layout.PageWidth(), lineHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(PageFooterText(page, pageCount)));
}

void TraceListPrinter::PrintRow(QPainter& painter, const PrintLayout& layout, size_t row,
                                int top) const {
    RowView texts = view_.Row(row);
    if (std::optional<RowColour> colour = view_.HighlightColour(row)) {
        // The highlight is filled across the full page width before the texts, so they are drawn
        // on top of it.
        painter.fillRect(QRect(0, top, layout.PageWidth(), layout.LineHeight()), ToQColor(*colour));
    }
    painter.setPen(texts.Kind() == RowKind::Other ? OwnRowText() : QColor(Qt::black));
    for (const ColumnPlace& place : layout.Columns()) {
        painter.drawText(CellRect(place, top, layout.LineHeight()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         DisplayQString(texts.Text(place.column)));
    }
}

void RunPrintDialog(QWidget& parent, const std::function<void(QPrinter&)>& print) {
    // HighResolution makes the printer's resolution that of the device, which Print scales
    // against.
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, &parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // Only when the dialog has a button box does it get the preview button; otherwise just
    // printing is offered.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* preview = buttons->addButton("Preview...", QDialogButtonBox::ActionRole);
        QObject::connect(preview, &QPushButton::clicked, &dialog,
                         [&dialog] { dialog.done(kPreviewResult); });
    }
    int result = dialog.exec();
    if (result == QDialog::Accepted) {
        print(printer);
    } else if (result == kPreviewResult) {
        QPrintPreviewDialog preview(&printer, &parent);
        // The preview asks for each rendering with its own printer, and every request runs the
        // same print callback.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                         [&print](QPrinter* target) { print(*target); });
        preview.exec();
    }
}

}  // namespace traceview
