#pragma once
// The rows of a CKorvixView as a Qt table model. The view owns the rows and tells this model
// of every change as its observer; the model passes the changes on to Qt by itself. It keeps
// its own row count, which changes only between its begin and end calls, and publishes the
// rows added and removed on the event loop's next turn, yet at most once every
// kPublishInterval, so that a user's command shows at once while a flood of trace blocks
// costs Qt one update per interval instead of one per block. Cell texts are formed only when
// Qt asks for a row, that is for the rows on screen.
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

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

    // Whether changes of the view still wait for their publication to Qt.
    bool PublicationPending() const { return publishTimer_.isActive(); }

  signals:
    // Emitted after a publication that carried the view's request to show its last row.
    void scrollToEndRequested();

  private:
    void RowsAdded(size_t first, size_t count) override;
    void RowsRemoved(size_t count) override;
    void ScrollToEnd() override;
    void HighlightChanged() override;
    void SchedulePublication();
    // Tells Qt of every change the view made since the last publication.
    void Publish();
    // The view's index of a row of this model, or -1 when the view has dropped it already.
    long long ViewRow(int row) const;

    CKorvixView& view_;
    QTimer publishTimer_;
    QElapsedTimer sincePublication_;  // invalid until the first publication
    int rows_ = 0;                    // the row count Qt knows
    size_t droppedRows_ = 0;  // rows the view removed from the top since the last publication
    bool scrollPending_ = false;
};

}  // namespace traceview
