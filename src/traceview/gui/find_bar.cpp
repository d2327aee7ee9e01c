/*
 * Gives the trace list a find bar. The text and the two toggles make a FindQuery for a
 * FindResults, whose lookup reads rows from the list's model. FollowModel passes the model's
 * changes on: rows inserted at the bottom and removed from the top keep the matches found so far,
 * and every other change resets them. A single-shot timer refreshes the summary after row changes,
 * but only while the bar is visible. Next and Previous start from the selected row, select the
 * match they find and scroll it into view.
 */
#include "traceview/gui/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "traceview/gui/trace_list_widget.h"

namespace traceview {
namespace {

QToolButton* BarButton(QWidget* parent, const char* themeIcon, const char* fallback,
                       const char* tip) {
    auto* button = new QToolButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(themeIcon)));
    // When the icon theme has no such icon, the button shows the fallback character instead.
    if (button->icon().isNull()) button->setText(QString::fromUtf8(fallback));
    button->setToolTip(QString::fromUtf8(tip));
    button->setAutoRaise(true);
    return button;
}

QToolButton* OptionToggle(QWidget* parent, const char* text, const char* tip) {
    auto* toggle = new QToolButton(parent);
    toggle->setText(QString::fromUtf8(text));
    toggle->setToolTip(QString::fromUtf8(tip));
    // The accessible name is the tip's first two words, for example "Regular expression" from the
    // longer regular-expression tip.
    toggle->setAccessibleName(QString::fromUtf8(tip).section(QLatin1Char(' '), 0, 1));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    return toggle;
}

}  // namespace

FindBar::FindBar(TraceListWidget& list, QWidget* parent)
    : QWidget(parent),
      list_(list),
      results_([&list](size_t index) { return list.Model().RowAt(static_cast<int>(index)); }) {
    BuildControls();
    ConnectControls();
    FollowModel();
    // Rows already in the model are counted from number 0, as if they had just been shown.
    results_.Reset(static_cast<size_t>(list_.Model().rowCount()));
    countTimer_.setSingleShot(true);
    // ScheduleCount starts the timer only while it is idle, so a flood of row changes within
    // kCountDelay produces a single summary update.
    connect(&countTimer_, &QTimer::timeout, this, &FindBar::ShowSummary);
    // "/" in the list opens the bar, as in a pager.
    auto* slash =
        new QShortcut(QKeySequence(Qt::Key_Slash), &list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(slash, &QShortcut::activated, this, &FindBar::Open);
    // The bar starts hidden; Open shows it.
    hide();
}

void FindBar::BuildControls() {
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(QStringLiteral("Find in the list"));
    text_->setClearButtonEnabled(true);
    // Room for a typical search, also where the window is narrow.
    text_->setMinimumWidth(fontMetrics().averageCharWidth() * 14);
    // The options are small toggles, so that the bar fits below the list of a small window.
    matchCase_ = OptionToggle(this, "Aa", "Match case");
    regularExpression_ =
        OptionToggle(this, ".*", "Regular expression (POSIX extended, such as ^DRV|err(or)?\\b)");
    previous_ = BarButton(this, "go-up", "\u25B2", "Previous match (Shift+F3)");
    next_ = BarButton(this, "go-down", "\u25BC", "Next match (F3)");
    summary_ = new QLabel(this);
    // The summary takes the room left and cuts a long message short rather than widening the
    // bar, which would squeeze the panels beside the list.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The minimum width leaves room for a count of five-digit numbers.
    summary_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999 of 99999")));
    close_ = BarButton(this, "window-close", "\u2715", "Close (Escape)");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Find:"), this));
    layout->addWidget(text_, 2);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(matchCase_);
    layout->addWidget(regularExpression_);
    layout->addWidget(summary_, 1);
    layout->addWidget(close_);
}

void FindBar::ConnectControls() {
    connect(text_, &QLineEdit::textChanged, this, &FindBar::OnQueryChanged);
    connect(matchCase_, &QToolButton::toggled, this, &FindBar::OnQueryChanged);
    connect(regularExpression_, &QToolButton::toggled, this, &FindBar::OnQueryChanged);
    connect(previous_, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::Close);
}

// Rows added at the bottom and trimmed from the top keep the matches found so far; any other
// change (a clear, a new filter) has them found again.
void FindBar::FollowModel() {
    const TraceListModel& model = list_.Model();
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { OnRowsInserted(first, last); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnRowsRemoved(first, last); });
    connect(&model, &QAbstractItemModel::modelReset, this, &FindBar::ResetToModel);
    connect(&model, &QAbstractItemModel::layoutChanged, this, &FindBar::ResetToModel);
}

void FindBar::OnRowsInserted(int first, int last) {
    // An insertion counts as an append only when it ends at the last row: with 10 rows, inserting
    // 8 to 9 appends 2 rows, while inserting 3 to 4 resets the matches.
    if (last != list_.Model().rowCount() - 1) return ResetToModel();
    results_.RowsAppended(static_cast<size_t>(last - first + 1));
    ScheduleCount();
}

void FindBar::OnRowsRemoved(int first, int last) {
    // A removal that starts at row 0 trims the top, so rows 0 through last, last + 1 of them, are
    // gone.
    if (first != 0) return ResetToModel();
    results_.RowsRemovedFromTop(static_cast<size_t>(last + 1));
    ScheduleCount();
}

void FindBar::ResetToModel() {
    results_.Reset(static_cast<size_t>(list_.Model().rowCount()));
    ScheduleCount();
}

void FindBar::ScheduleCount() {
    // A hidden bar schedules nothing; Open shows a fresh summary anyway.
    if (isVisible() && !countTimer_.isActive()) countTimer_.start(kCountDelay);
}

void FindBar::OnQueryChanged() {
    FindQuery query{text_->text().toStdString(), matchCase_->isChecked(),
                    regularExpression_->isChecked()};
    // SetQuery returns the query's error text, and a non-empty text turns the summary red.
    queryError_ = !results_.SetQuery(query).empty();
    ShowSummary();
}

void FindBar::ShowSummary() {
    summaryText_ = QString::fromStdString(results_.Summary());
    // A bad expression is told in red, so that it is not taken for a count.
    summary_->setStyleSheet(queryError_ ? QStringLiteral("color: #c00000;") : QString());
    FitSummary();
}

void FindBar::FitSummary() {
    // The text is cut to the label's current width; the tooltip carries the full text only when it
    // was cut.
    QString shown =
        summary_->fontMetrics().elidedText(summaryText_, Qt::ElideRight, summary_->width());
    summary_->setText(shown);
    summary_->setToolTip(shown == summaryText_ ? QString() : summaryText_);
}

void FindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can show more or less of the summary, so it is cut again.
    FitSummary();
}

void FindBar::Open() {
    show();
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
    ShowSummary();
}

void FindBar::Close() {
    hide();
    // A closed bar needs no pending count.
    countTimer_.stop();
    list_.setFocus(Qt::OtherFocusReason);
}

void FindBar::FindText(std::string_view text) {
    // The given text is searched for literally. setText fires textChanged, which runs
    // OnQueryChanged before the search.
    regularExpression_->setChecked(false);
    text_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    Open();
    FindNext();
}

void FindBar::FindNext() {
    // When the bar is hidden, Next only opens it and does not search.
    if (!isVisible()) return Open();
    GoTo(results_.Next(SearchStart()));
}

void FindBar::FindPrevious() {
    if (!isVisible()) return Open();
    GoTo(results_.Previous(SearchStart()));
}

std::optional<size_t> FindBar::SearchStart() const {
    QModelIndex current = list_.currentIndex();
    // A current row counts as the start only while it is selected.
    if (!current.isValid() || !list_.selectionModel()->isRowSelected(current.row())) {
        return std::nullopt;
    }
    auto row = static_cast<size_t>(current.row());
    // When the selected row is the current match, the search continues from the current match
    // itself.
    if (row == results_.CurrentRow()) return std::nullopt;
    return row;
}

void FindBar::GoTo(std::optional<size_t> row) {
    if (row) {
        QModelIndex found = list_.Model().index(static_cast<int>(*row), 0);
        // The found row is selected and made current, so the next search starts from it.
        list_.selectionModel()->setCurrentIndex(
            found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list_.scrollTo(found);
    }
    ShowSummary();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            Close();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            (event->modifiers() & Qt::ShiftModifier) ? FindPrevious() : FindNext();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace traceview
