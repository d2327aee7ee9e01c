#pragma once
// The rows of a CKorvixView as a Qt table model. The view owns the rows and tells this model
// of every change as its observer; the model passes the changes on to Qt by itself. It keeps
// its own row count, which changes only between its begin and end calls, and publishes the
// rows added and removed on the event loop's next turn, yet at most once every
// kPublishInterval, so that a user's command shows at once while a flood of trace blocks
// costs Qt one update per interval instead of one per block. Cell texts are formed only when
// Qt asks for a row, that is for the rows on screen.
//
// A filter narrows the rows to those it passes; the view keeps all of them. Paused, the model
// shows a copy of the rows it showed when paused and tells Qt of no change, while it goes on
// following the view and counting the rows that come; resumed, it shows the view as it is.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>

#include "traceview/korvix_view.h"
#include "traceview/row_filter.h"
#include "traceview/shown_rows.h"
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

    // The row that row of this model shows: the paused picture's, else the view's; none when
    // the view has dropped it already.
    std::optional<RowView> RowAt(int row) const;

    // Whether changes of the view still wait for their publication to Qt.
    bool PublicationPending() const { return publishTimer_.isActive(); }

    // Shows only the rows filter passes (all rows without one), the old ones and those to come.
    void SetFilter(std::optional<RowFilter> filter);
    bool Filtering() const { return shown_.Filtering(); }
    // The rows the filter shows now, and all rows the view holds (both as of the last
    // publication).
    size_t ShownRowCount() const { return shownCount_; }
    size_t AllRowCount() const { return allCount_; }

    void Pause();
    void Resume();
    bool Paused() const { return picture_ != nullptr; }
    // Rows the filter shows that came since the pause, trimmed since or not.
    size_t RowsSincePause() const { return rowsSincePause_; }

  signals:
    // Emitted after a publication that carried the view's request to show its last row.
    void scrollToEndRequested();
    // The counts above changed; emitted at most once per publication.
    void countsChanged();

  private:
    void RowsAdded(size_t first, size_t count) override;
    void RowsRemoved(size_t count) override;
    void ScrollToEnd() override;
    void HighlightChanged() override;
    void SchedulePublication();
    // Tells Qt of every change the view made since the last publication.
    void Publish();
    void PublishRows();
    void UpdateCounts();
    // The view's index of a row of this model, or -1 when the view has dropped it already.
    long long ViewRow(int row) const;
    // The rows Qt knows, copied.
    std::unique_ptr<RowStore> TakePicture() const;

    CKorvixView& view_;
    ShownRows shown_;
    std::unique_ptr<RowStore> picture_;  // while paused
    size_t rowsSincePause_ = 0;
    size_t shownCount_ = 0;
    size_t allCount_ = 0;
    QTimer publishTimer_;
    QElapsedTimer sincePublication_;  // invalid until the first publication
    int rows_ = 0;                    // the row count Qt knows
    size_t droppedRows_ = 0;          // shown rows removed from the top since the last publication
    bool scrollPending_ = false;
};

}  // namespace traceview
