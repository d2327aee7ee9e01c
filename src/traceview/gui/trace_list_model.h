#pragma once
// The rows of a CKorvixView as a Qt table model. The view owns the rows; this model only
// tells Qt of them. It keeps its own row count, which changes only between its begin and end
// calls, and publishes the rows added and removed at most every kPublishInterval, so that a
// flood of trace blocks costs Qt one update per interval instead of one per block. Cell
// texts are formed only when Qt asks for a row, that is for the rows on screen.
#include <QAbstractTableModel>
#include <QTimer>

#include "traceview/highlight_rule.h"
#include "traceview/korvix_view.h"
#include "traceview/view_observer.h"

namespace traceview {

class TraceListModel final : public QAbstractTableModel, private TraceViewObserver {
    Q_OBJECT

  public:
    static constexpr int kPublishInterval = 50;  // milliseconds

    explicit TraceListModel(CKorvixView& view, QObject* parent = nullptr);
    ~TraceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Tells Qt now of every change the view made since the last publication.
    void PublishNow();
    // Applies a new highlight rule to the view and repaints the rows.
    void SetHighlight(HighlightRule rule);

  signals:
    // Emitted after a publication that carried the view's request to show its last row.
    void scrollToEndRequested();

  private:
    void RowsAdded(size_t first, size_t count) override;
    void RowsRemoved(size_t count) override;
    void ScrollToEnd() override;
    void SchedulePublication();
    // The view's index of a row of this model, or -1 when the view has dropped it already.
    long long ViewRow(int row) const;

    CKorvixView& view_;
    QTimer publishTimer_;
    int rows_ = 0;            // the row count Qt knows
    size_t droppedRows_ = 0;  // rows the view removed from the top since the last publication
    bool scrollPending_ = false;
};

}  // namespace traceview
