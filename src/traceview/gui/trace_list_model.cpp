#include "traceview/gui/trace_list_model.h"

#include <QBrush>
#include <algorithm>
#include <climits>

#include "traceview/column_layout.h"
#include "traceview/gui/row_colours.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

// Qt counts rows in int; the cap keeps the list far below, but a file read is not capped.
int ClampedRowCount(size_t count) {
    return static_cast<int>(std::min<size_t>(count, INT_MAX));
}

}  // namespace

TraceListModel::TraceListModel(CKorvixView& view, QObject* parent)
    : QAbstractTableModel(parent),
      view_(view),
      shown_(view),
      shownCount_(view.RowCount()),
      allCount_(view.RowCount()),
      rows_(ClampedRowCount(view.RowCount())) {
    publishTimer_.setSingleShot(true);
    connect(&publishTimer_, &QTimer::timeout, this, &TraceListModel::Publish);
    view_.AddObserver(this);
}

TraceListModel::~TraceListModel() {
    view_.RemoveObserver(this);
}

int TraceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TraceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TraceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // A row the view dropped lives on here blank until the next publication removes it.
    std::optional<RowView> row = RowAt(index.row());
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole:
            return DisplayQString(row->Text(index.column()));
        case Qt::ForegroundRole:
            if (row->Kind() == RowKind::Other) return QBrush(OwnRowText());
            return {};
        case Qt::BackgroundRole:
            if (auto colour = view_.HighlightColour(*row)) return QBrush(ToQColor(*colour));
            if (row->Kind() == RowKind::Other) return QBrush(OwnRowBackground());
            return {};
        default:
            return {};
    }
}

std::optional<RowView> TraceListModel::RowAt(int row) const {
    if (row < 0 || row >= rows_) return std::nullopt;
    if (picture_) return picture_->At(static_cast<size_t>(row));
    long long viewRow = ViewRow(row);
    if (viewRow < 0) return std::nullopt;
    return view_.Row(static_cast<size_t>(viewRow));
}

QVariant TraceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return DisplayQString(ColumnLayout::Title(section));
}

void TraceListModel::SetFilter(std::optional<RowFilter> filter) {
    if (Paused()) {
        // The picture stays; the rows to show on resume follow the new filter.
        shown_.SetFilter(std::move(filter));
    } else {
        beginResetModel();
        shown_.SetFilter(std::move(filter));
        droppedRows_ = 0;
        rows_ = ClampedRowCount(shown_.Count());
        endResetModel();
        if (view_.AutoScroll()) emit scrollToEndRequested();
    }
    UpdateCounts();
}

// Pending changes go to Qt first, so that every row of the picture is one the view holds.
void TraceListModel::Pause() {
    if (Paused()) return;
    PublishRows();
    picture_ = TakePicture();
    rowsSincePause_ = 0;
    UpdateCounts();
}

void TraceListModel::Resume() {
    if (!Paused()) return;
    beginResetModel();
    picture_.reset();
    droppedRows_ = 0;
    rows_ = ClampedRowCount(shown_.Count());
    endResetModel();
    rowsSincePause_ = 0;
    scrollPending_ = false;
    UpdateCounts();
    if (view_.AutoScroll()) emit scrollToEndRequested();
}

std::unique_ptr<RowStore> TraceListModel::TakePicture() const {
    auto picture = std::make_unique<RowStore>();
    for (int row = 0; row < rows_; ++row) {
        RowView shown = view_.Row(shown_.ViewIndex(static_cast<size_t>(row)));
        picture->Append(shown.Texts(), shown.Kind());
    }
    return picture;
}

void TraceListModel::Publish() {
    sincePublication_.start();
    // Paused, Qt hears of no row: the picture stays as it is.
    if (Paused()) {
        scrollPending_ = false;
    } else {
        PublishRows();
    }
    UpdateCounts();
}

void TraceListModel::PublishRows() {
    // Rows dropped from the top that Qt knows go first; the rest of the dropped rows were
    // added and dropped again since the last publication and never reach Qt.
    // Until the removal ends, data() still maps rows with the old offset.
    int removed = static_cast<int>(std::min<size_t>(droppedRows_, static_cast<size_t>(rows_)));
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), 0, removed - 1);
        rows_ -= removed;
        droppedRows_ = 0;
        endRemoveRows();
    }
    droppedRows_ = 0;
    // Now this model's rows are the first rows shown; the others are new.
    int total = ClampedRowCount(shown_.Count());
    if (total > rows_) {
        beginInsertRows(QModelIndex(), rows_, total - 1);
        rows_ = total;
        endInsertRows();
    }
    if (std::exchange(scrollPending_, false)) emit scrollToEndRequested();
}

void TraceListModel::UpdateCounts() {
    shownCount_ = shown_.Count();
    allCount_ = view_.RowCount();
    emit countsChanged();
}

void TraceListModel::HighlightChanged() {
    if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, kColumnCount - 1), {Qt::BackgroundRole});
    }
}

void TraceListModel::RowsAdded(size_t first, size_t count) {
    size_t shown = shown_.Added(first, count);
    if (Paused()) rowsSincePause_ += shown;
    SchedulePublication();
}

void TraceListModel::RowsRemoved(size_t count) {
    droppedRows_ += shown_.Removed(count);
    SchedulePublication();
}

void TraceListModel::ScrollToEnd() {
    scrollPending_ = true;
    SchedulePublication();
}

void TraceListModel::SchedulePublication() {
    if (publishTimer_.isActive()) return;
    // A zero wait runs the publication once the current event has been handled, together
    // with every other change it makes.
    qint64 wait = 0;
    if (sincePublication_.isValid()) {
        wait = std::max<qint64>(0, kPublishInterval - sincePublication_.elapsed());
    }
    publishTimer_.start(static_cast<int>(wait));
}

long long TraceListModel::ViewRow(int row) const {
    long long shownRow = static_cast<long long>(row) - static_cast<long long>(droppedRows_);
    if (shownRow < 0) return -1;
    return static_cast<long long>(shown_.ViewIndex(static_cast<size_t>(shownRow)));
}

}  // namespace traceview
