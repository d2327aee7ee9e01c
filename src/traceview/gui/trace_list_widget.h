#pragma once
// The trace list on screen: a QTreeView over TraceListModel with the four columns of
// CKorvixView, movable header sections, full-row selection and the list's own commands
// (Clear Debug, Scrolling, Set Max. Lines, Highlight, Log to file, Print).
#include <QFont>
#include <QTreeView>

#include "traceview/gui/trace_list_model.h"
#include "traceview/korvix_view.h"

class QPrinter;

namespace traceview {

class TraceListWidget final : public QTreeView {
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
    // Ctrl+L: the Buffersize dialog.
    void SetMaxLines();
    // The Highlight dialog; OK stores its rule, Cancel keeps the old one.
    void Highlight();
    // File, Log to file...: WM_TOGGLELOG to the view, posted through the application's loop.
    void LogToFile();
    // The print dialog, from which the preview is reachable.
    void Print();
    // Prints all rows to printer; a failure adds an own row naming it. Returns success.
    bool PrintTo(QPrinter& printer);

    TraceListModel& Model() { return model_; }

  signals:
    void autoScrollChanged(bool on);

  protected:
    bool event(QEvent* event) override;

  private:
    void ApplyColumnWidths();
    void OnSectionResized(int column, int oldWidth, int newWidth);

    CKorvixView& view_;
    TraceListModel model_;
};

}  // namespace traceview
