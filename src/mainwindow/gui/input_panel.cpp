#include "mainwindow/gui/input_panel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace mainwindow {
namespace {

constexpr int kMargin = 10;
constexpr int kEditHeight = 20;
constexpr int kListTop = 40;
constexpr int kListBottomMargin = 20;
constexpr QSize kDefaultSize(280, 150);

// Switching windows or opening a popup such as the edit box's context menu takes the focus
// only for a while: the user has not left the control.
bool LeavesTheControl(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

QTreeWidgetItem* NewEntry(const std::string& line) {
    auto* item = new QTreeWidgetItem({QString::fromStdString(line)});
    item->setToolTip(0, item->text(0));  // the whole line where the column cuts it off
    return item;
}

}  // namespace

InputPanel::InputPanel(LineRunner runLine, QWidget* parent)
    : QWidget(parent),
      runLine_(std::move(runLine)),
      edit_(new QLineEdit(this)),
      list_(new QTreeWidget(this)),
      rememberedControl_(edit_) {
    edit_->setMaxLength(kMaxLineLength);
    SetUpList();
    setTabOrder(edit_, list_);
    edit_->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &InputPanel::CopySelectedEntry);
    connect(list_, &QAbstractItemView::doubleClicked, this, &InputPanel::RunFocusedSelectedEntry);
    resize(kDefaultSize);
}

// A one-column report list without a header line.
void InputPanel::SetUpList() {
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("Debug")});
    list_->setHeaderHidden(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(QHeaderView::Fixed);
    list_->setColumnWidth(0, kColumnWidth);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setExpandsOnDoubleClick(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void InputPanel::FocusRememberedControl() {
    rememberedControl_->setFocus(Qt::OtherFocusReason);
}

QSize InputPanel::sizeHint() const {
    return kDefaultSize;
}

void InputPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    edit_->setGeometry(kMargin, kMargin, w - 2 * kMargin, kEditHeight);
    list_->setGeometry(kMargin, kListTop, w - 2 * kMargin, h - kListTop - kListBottomMargin);
}

// The edit box and the list leave Enter and Escape to the panel.
void InputPanel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunLine();
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool InputPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        rememberedControl_ = static_cast<QWidget*>(watched);
    } else if (event->type() == QEvent::FocusOut &&
               LeavesTheControl(*static_cast<QFocusEvent*>(event))) {
        if (watched == edit_) LeaveEditBox();
        if (watched == list_) LeaveList();
    }
    return QWidget::eventFilter(watched, event);
}

// With the focus on the list, the edit box holds the selected entry: it runs as it stands.
void InputPanel::RunLine() {
    const std::string line = edit_->text().toStdString();
    if (edit_->hasFocus()) {
        AddToHistory(line);
        edit_->clear();
    }
    runLine_(line);
}

// The list makes the same steps as the history, so the entries that stay keep their state.
void InputPanel::AddToHistory(const std::string& line) {
    const CommandHistory::Change change = history_.Add(line);
    if (change.removed) RemoveEntry(int(*change.removed));
    list_->insertTopLevelItem(0, NewEntry(line));
    if (change.droppedOldest) RemoveEntry(int(CommandHistory::kLimit));
}

// The list would make a neighbour of a removed current entry current and selected, and so
// copy it into the edit box: the current entry goes without a successor.
void InputPanel::RemoveEntry(int row) {
    QTreeWidgetItem* entry = list_->topLevelItem(row);
    if (entry == list_->currentItem()) list_->selectionModel()->clear();
    delete list_->takeTopLevelItem(row);
}

void InputPanel::RunFocusedSelectedEntry() {
    if (QTreeWidgetItem* entry = FocusedSelectedEntry()) runLine_(entry->text(0).toStdString());
}

void InputPanel::LeaveEditBox() {
    if (QTreeWidgetItem* entry = FocusedSelectedEntry()) {
        edit_->setText(entry->text(0));
    } else if (QTreeWidgetItem* newest = list_->topLevelItem(0)) {
        list_->selectionModel()->setCurrentIndex(list_->indexFromItem(newest),
                                                 QItemSelectionModel::ClearAndSelect);
        edit_->setText(newest->text(0));
    } else {
        emit FocusLeft();
    }
}

// Going back into the edit box stays in the panel; any other way out moves the focus on.
void InputPanel::LeaveList() {
    if (QApplication::focusWidget() != edit_) emit FocusLeft();
}

void InputPanel::CopySelectedEntry(const QItemSelection& selected) {
    if (!selected.isEmpty()) edit_->setText(selected.indexes().first().data().toString());
}

QTreeWidgetItem* InputPanel::FocusedSelectedEntry() const {
    QTreeWidgetItem* current = list_->currentItem();
    return current != nullptr && current->isSelected() ? current : nullptr;
}

}  // namespace mainwindow
