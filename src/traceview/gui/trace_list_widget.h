#pragma once
// The trace list on screen: a QTableView over TraceListModel with the four columns of
// CKorvixView, looking and moving like a report list (no grid, no row header, rows as high as
// the font needs, full-row selection, movable columns), and the list's own commands (Clear
// Debug, Scrolling, Pause, Set Max. Lines, Highlight, Log to file, Print). A table, not a tree: its
// rows are sections of a header that drops rows at the top cheaply, where a tree lays out all
// rows again after each removal, which the cap makes every publication during a flood.
#include <QFont>
#include <QTableView>

#include "traceview/gui/trace_list_model.h"
#include "traceview/korvix_view.h"
#include "traceview/row_marking.h"
#include "traceview/row_narrowing.h"

class QMenu;
class QPrinter;

namespace traceview {

class TraceListWidget final : public QTableView {
    Q_OBJECT

  public:
    explicit TraceListWidget(CKorvixView& view, QWidget* parent = nullptr);

    // Runs the view's initial update (columns, system report, ViewReady = 1), then gives the
    // columns their stored widths and the list the frame's font when there is one.
    void OnInitialUpdate(const QFont* frameFont);

    // The list's font (WM_SETFONT): the list and its header only.
    void SetListFont(const QFont& font);
    QFont ListFont() const { return font(); }

    void ClearDebug();
    void ToggleScrolling();
    bool AutoScroll() const { return view_.AutoScroll(); }
    // Edit, Pause: the rows on screen hold still while new rows are still taken; again, the
    // list shows the rows as they are now.
    void TogglePause();
    bool Paused() const { return model_.Paused(); }
    // Shows only the rows filter passes; without one, all rows.
    void SetFilter(std::optional<RowFilter> filter);
    // Ctrl+L: the Buffersize dialog.
    void SetMaxLines();
    // The Highlight dialog; OK stores its rule, Cancel keeps the old one.
    void Highlight();
    // The Highlight Rules dialog; OK stores its rules, Cancel keeps the old ones.
    void EditHighlightRules();
    // File, Log to file...: the view toggles its log file after the current handler.
    void LogToFile();
    // The print dialog, from which the preview is reachable.
    void Print();
    // Prints all rows to printer; a failure adds an own row naming it. Returns success.
    bool PrintTo(QPrinter& printer);

    // Ctrl+C and Ctrl+Insert: the selected rows to the clipboard, one line each, the four
    // texts TAB-separated as in a row file.
    void CopySelectedRows();
    // The selected rows' Text column alone, one line each.
    void CopySelectedTexts();
    // Where the context menu's Show only this module and Hide this module go; while there is
    // none (nullptr), those items are greyed.
    void SetRowNarrowing(RowNarrowing* narrowing) { narrowing_ = narrowing; }
    // Where Find this text and Highlight this module go; likewise greyed without one.
    void SetRowMarking(RowMarking* marking) { marking_ = marking; }
    // The context menu for the row at the viewport position, shown there; the row becomes the
    // selection unless it is part of it already. The menu deletes itself once closed.
    QMenu* OpenRowMenu(const QPoint& viewportPosition);

    TraceListModel& Model() { return model_; }

  signals:
    void autoScrollChanged(bool on);
    void pausedChanged(bool paused);
    // Tab typed in the list: the frame hands the focus on along the ring.
    void TabTyped();

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Home and End go to the first and last row, Left and Right scroll sideways: a list has
    // no current column.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // The focus frame goes round the whole current row, as in a list, not round one cell.
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void LookLikeAReportList();
    // One line of the list's font per row, as the item delegate draws it.
    void FitRowHeightToFont();
    void ScrollSideways(int steps);
    void DrawRowFocusFrame(int row);
    void RepaintRow(int row);
    void ApplyColumnWidths();
    void OnSectionResized(int column, int oldWidth, int newWidth);
    void CopySelection(bool textOnly);
    void SelectRowUnlessSelected(int row);
    void AddNarrowingItems(QMenu& menu, const std::string& text, const std::string& module);

    CKorvixView& view_;
    TraceListModel model_;
    RowNarrowing* narrowing_ = nullptr;
    RowMarking* marking_ = nullptr;
};

}  // namespace traceview
