/*
 * A QTableView over TraceListModel that shows the rows of the CKorvixView it is given and forwards
 * the list's commands to that view or to its dialogs. The constructor sets up the delegate, the
 * report-list look, the row height and the stored column widths, then writes later column resizes
 * back to the view. Printing collects the visible columns in their on-screen order and widths and
 * hands them to TraceListPrinter. Copying and the context menu work on the selected rows, and the
 * menu's narrowing items reach narrowing_ and marking_ only while they are set. The delegate
 * suppresses per-cell focus, paintEvent draws one frame round the current row, and currentChanged
 * repaints both the old and the new row.
 */
#include "traceview/gui/trace_list_widget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "traceview/gui/buffer_size_dialog.h"
#include "traceview/gui/highlight_dialog.h"
#include "traceview/gui/highlight_rules_dialog.h"
#include "traceview/gui/trace_list_printer.h"
#include "traceview/qt/display_qstring.h"
#include "traceview/row_format.h"

namespace traceview {
namespace {

// Tab and Shift+Tab both type the TAB character that the list passes on to the frame.
bool IsTabCharacter(const QKeyEvent& key) {
    // Qt reports Shift+Tab as Key_Backtab.
    bool tabKey = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    // Ctrl+Tab and Alt+Tab are not treated as typing the TAB character.
    return tabKey && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Cells draw no focus frame of their own: the list frames the current row as a whole. A cell
// too narrow for its text shows the whole text as its tooltip.
class RowFocusDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Only tooltip requests are handled here; every other help event goes to the base
        // delegate.
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        // The width the text needs is compared with the cell's width; returning true keeps the
        // base from showing its own tooltip.
        if (sizeHint(option, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), index.data().toString(), view, option.rect);
        } else {
            // Hides any tooltip still showing from a cell that was too narrow.
            QToolTip::hideText();
        }
        return true;
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Without the focus flag the base draws no focus rectangle in the cell; paintEvent frames
        // the whole row instead.
        option->state &= ~QStyle::State_HasFocus;
    }
};

// A line of the clipboard text, each row decoded on its own: rows of different files may
// differ in their encoding.
QString ClipboardLine(const RowView& row, bool textOnly) {
    std::string line;
    // Text only: the Text column followed by a newline; otherwise the whole row as AppendRowLine
    // writes it, ended by a newline.
    if (textOnly) {
        line.append(row.Text(kColumnText)).push_back('\n');
    } else {
        AppendRowLine(line, row.Texts(), "\n");
    }
    return DisplayQString(line);
}

}  // namespace

TraceListWidget::TraceListWidget(CKorvixView& view, QWidget* parent)
    : QTableView(parent), view_(view), model_(view) {
    setModel(&model_);
    // Parented to the widget, so the delegate is deleted together with it.
    setItemDelegate(new RowFocusDelegate(this));
    LookLikeAReportList();
    // Called after LookLikeAReportList has dropped the header's minimum section size, so a small
    // font can give low rows.
    FitRowHeightToFont();
    ApplyColumnWidths();
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            &TraceListWidget::OnSectionResized);
    // The rows are header sections of one height: going to the end lays out no row.
    connect(&model_, &TraceListModel::scrollToEndRequested, this, &QTableView::scrollToBottom);
}

void TraceListWidget::OnInitialUpdate(const QFont* frameFont) {
    view_.OnInitialUpdate();
    // The widths are applied after the view's initial update, which supplies the stored widths;
    // setting the font then refits the row height through changeEvent.
    ApplyColumnWidths();
    if (frameFont != nullptr) SetListFont(*frameFont);
}

void TraceListWidget::SetListFont(const QFont& font) {
    // setFont sends a FontChange event, which changeEvent answers by refitting the row height.
    setFont(font);
}

void TraceListWidget::ClearDebug() {
    view_.ClearDebug();
}

void TraceListWidget::ToggleScrolling() {
    view_.ToggleScrolling();
    // The emitted state is read after the toggle, so it is always the new one.
    emit autoScrollChanged(view_.AutoScroll());
}

void TraceListWidget::TogglePause() {
    if (model_.Paused()) {
        model_.Resume();
    } else {
        model_.Pause();
    }
    // As with scrolling, the new paused state is emitted after the switch.
    emit pausedChanged(model_.Paused());
}

void TraceListWidget::SetFilter(std::optional<RowFilter> filter) {
    model_.SetFilter(std::move(filter));
}

void TraceListWidget::SetMaxLines() {
    BufferSizeDialog dialog(view_.MaxLines(), this);
    // Cancel leaves the view's line cap as it was.
    if (dialog.exec() != QDialog::Accepted) return;
    view_.SetMaxLines(dialog.MaxLines());
}

void TraceListWidget::Highlight() {
    // The dialog opens on the view's current enabled flag, column and pattern.
    HighlightRule current{view_.HighlightEnabled(), view_.HighlightColumn(),
                          view_.HighlightPattern()};
    HighlightDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted) return;
    view_.SetHighlight(dialog.Rule());
}

void TraceListWidget::EditHighlightRules() {
    HighlightRulesDialog dialog(view_.MoreHighlights(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    HighlightRules rules;
    // Set trims the list to kMaxRules and lightens each colour until black text on it is readable.
    rules.Set(dialog.Rules());
    view_.SetMoreHighlights(std::move(rules));
}

void TraceListWidget::LogToFile() {
    // Queued, so the toggle runs on a later turn of the event loop, once the current handler has
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { view_.ToggleLog(); }, Qt::QueuedConnection);
}

void TraceListWidget::Print() {
    // The callback runs once for a print and once for each preview rendering.
    RunPrintDialog(*this, [this](QPrinter& printer) { PrintTo(printer); });
}

bool TraceListWidget::PrintTo(QPrinter& printer) {
    std::vector<ColumnPlace> columns;
    const QHeaderView& header = *horizontalHeader();
    // Walks the header in visual order and maps each position to its model column, so moved
    // columns print where they stand and hidden ones are left out.
    for (int visual = 0; visual < header.count(); ++visual) {
        int column = header.logicalIndex(visual);
        if (!header.isSectionHidden(column)) {
            columns.push_back({column, 0, header.sectionSize(column)});
        }
    }
    // The widths are in this widget's pixels, so its horizontal logical DPI is the screen DPI the
    // printout scales from.
    TraceListPrinter printerJob(view_, columns, font(), logicalDpiX());
    const korvix::Result<void> printed = printerJob.Print(printer);
    if (printed) return true;
    // A failed print shows up as an own row carrying the failure text.
    view_.AppendOwnLine(printed.Error());
    return false;
}

void TraceListWidget::CopySelectedRows() {
    CopySelection(false);
}

void TraceListWidget::CopySelectedTexts() {
    CopySelection(true);
}

// Rows in list order, whatever order they were selected in. Nothing selected: the clipboard
// keeps what it holds.
void TraceListWidget::CopySelection(bool textOnly) {
    // selectedRows gives one index per fully selected row, in the order of selection; sorting by
    // row restores list order.
    QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& index : selected) {
        // A row the model can no longer give is left out of the text.
        if (std::optional<RowView> row = model_.RowAt(index.row())) {
            text += ClipboardLine(*row, textOnly);
        }
    }
    QGuiApplication::clipboard()->setText(text);
}

void TraceListWidget::contextMenuEvent(QContextMenuEvent* event) {
    OpenRowMenu(event->pos());
    event->accept();
}

QMenu* TraceListWidget::OpenRowMenu(const QPoint& viewportPosition) {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed; it is also parented to the list.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // rowAt gives -1 below the last row; then the selection stays as it is and the menu offers no
    // row texts.
    int row = rowAt(viewportPosition.y());
    if (row >= 0) SelectRowUnlessSelected(row);
    // Read after the click may have changed the selection, so Copy reflects the row just selected.
    bool anySelected = selectionModel()->hasSelection();
    menu->addAction(QStringLiteral("Copy\tCtrl+C"), this, &TraceListWidget::CopySelectedRows)
        ->setEnabled(anySelected);
    menu->addAction(QStringLiteral("Copy text only"), this, &TraceListWidget::CopySelectedTexts)
        ->setEnabled(anySelected);
    menu->addSeparator();
    // With no row under the mouse, empty strings are passed and the items that need them are
    // greyed.
    std::optional<RowView> clicked = row >= 0 ? model_.RowAt(row) : std::nullopt;
    AddNarrowingItems(*menu, clicked ? std::string(clicked->Text(kColumnText)) : std::string(),
                      clicked ? std::string(clicked->Text(kColumnModule)) : std::string());
    // popup does not block, so the menu is returned while it is still open.
    menu->popup(viewport()->mapToGlobal(viewportPosition));
    return menu;
}

// Right-clicking a row outside the selection makes it the selection, as in a file list;
// inside it, the selection stays so that all of it can be copied.
void TraceListWidget::SelectRowUnlessSelected(int row) {
    if (selectionModel()->isRowSelected(row)) return;
    // Makes the row current and its only selected row in one step.
    selectionModel()->setCurrentIndex(
        model_.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The items for the row under the mouse; those that need a text or a module the row lacks
// are greyed, as are those whose taker is missing.
void TraceListWidget::AddNarrowingItems(QMenu& menu, const std::string& text,
                                        const std::string& module) {
    // The takers are copied now and captured by value with the strings, so each action uses what
    // was set when the menu opened, and the strings outlive this call.
    RowNarrowing* narrowing = narrowing_;
    RowMarking* marking = marking_;
    auto add = [&menu](const char* title, bool enabled, auto call) {
        menu.addAction(QString::fromUtf8(title), call)->setEnabled(enabled);
    };
    add("Find this text", marking && !text.empty(), [marking, text] { marking->FindText(text); });
    add("Show only this module", narrowing && !module.empty(),
        [narrowing, module] { narrowing->ShowOnlyModule(module); });
    add("Hide this module", narrowing && !module.empty(),
        [narrowing, module] { narrowing->HideModule(module); });
    add("Highlight this module", marking && !module.empty(),
        [marking, module] { marking->HighlightModule(module); });
}

bool TraceListWidget::event(QEvent* event) {
    // The signal is emitted before the base handling, which still receives the event.
    if (event->type() == QEvent::KeyPress && IsTabCharacter(*static_cast<QKeyEvent*>(event))) {
        emit TabTyped();
    }
    return QTableView::event(event);
}

void TraceListWidget::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // A new font or style changes the height of a line, so the rows are refitted.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitRowHeightToFont();
    }
}

QModelIndex TraceListWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    switch (action) {
        case MoveHome:
        case MoveEnd:
            // QTableView's Home and End without Ctrl go to the first or last column of the row;
            // adding Ctrl makes them go to the first or last row.
            return QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
        case MoveLeft:
        case MoveRight:
            ScrollSideways(action == MoveRight ? 1 : -1);
            // The current index stays as it is, so only the view scrolls.
            return currentIndex();
        default:
            return QTableView::moveCursor(action, modifiers);
    }
}

void TraceListWidget::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // Drawn after the base paint so the frame lies on top of the cells, and only while the list
    // has the focus.
    if (hasFocus() && currentIndex().isValid()) DrawRowFocusFrame(currentIndex().row());
}

void TraceListWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The frame spans the whole row, so both rows are redrawn in full: the old one loses its
    // frame, the new one gains it.
    if (previous.isValid()) RepaintRow(previous.row());
    if (current.isValid()) RepaintRow(current.row());
}

void TraceListWidget::LookLikeAReportList() {
    QHeaderView& rows = *verticalHeader();
    rows.hide();
    // Fixed keeps the user from resizing rows; the height comes from FitRowHeightToFont.
    rows.setSectionResizeMode(QHeaderView::Fixed);
    // The font alone decides the row height; the header's minimum would raise a small one.
    rows.setMinimumSectionSize(0);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the list for the frame's panels instead of moving between cells.
    setTabKeyNavigation(false);
    QHeaderView& columns = *horizontalHeader();
    columns.setSectionsMovable(true);
    // Clicking a column title does nothing, and the header does not light up for the current
    // column.
    columns.setSectionsClickable(false);
    columns.setHighlightSections(false);
    // The last column fills the rest of the list.
    columns.setStretchLastSection(true);
    columns.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TraceListWidget::FitRowHeightToFont() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Sizes a one-character display item the way the delegate would lay it out, so the style gives
    // the height of one line in the current font.
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("#");
    verticalHeader()->setDefaultSectionSize(
        style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
}

void TraceListWidget::ScrollSideways(int steps) {
    QScrollBar& bar = *horizontalScrollBar();
    bar.setValue(bar.value() + steps * bar.singleStep());
}

void TraceListWidget::DrawRowFocusFrame(int row) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.state |= QStyle::State_KeyboardFocusChange;
    bool selected = selectionModel()->isRowSelected(row);
    // The frame is drawn against the row's background: the highlight colour when the row is
    // selected, else the base colour.
    option.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
    // Starts at the negated horizontal offset and spans the total length of the header, so the
    // frame covers the whole row even when scrolled sideways.
    option.rect = QRect(-horizontalOffset(), rowViewportPosition(row), horizontalHeader()->length(),
                        rowHeight(row));
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void TraceListWidget::RepaintRow(int row) {
    // The whole width of the viewport is repainted, so every cell of the row is redrawn.
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void TraceListWidget::ApplyColumnWidths() {
    for (int column = 0; column < kColumnCount; ++column) {
        horizontalHeader()->resizeSection(column, view_.Columns().Width(column));
    }
}

// The last column's width follows the list's, not the user: it keeps the width stored for it.
void TraceListWidget::OnSectionResized(int column, int, int newWidth) {
    // The position is checked, not the column number, so whichever column has been moved to the
    // end is skipped.
    if (horizontalHeader()->visualIndex(column) == kColumnCount - 1) return;
    view_.SetColumnWidth(column, newWidth);
}

}  // namespace traceview
