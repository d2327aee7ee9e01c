#include "traceview/gui/trace_list_widget.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "platform/application.h"
#include "platform/messages.h"
#include "traceview/gui/buffer_size_dialog.h"
#include "traceview/gui/highlight_dialog.h"
#include "traceview/gui/trace_list_printer.h"

namespace traceview {
namespace {

void PostToLoop(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam) {
    platform::MessageLoop* loop = platform::Application::Instance().Loop();
    if (loop != nullptr && target != nullptr) loop->Post(target, message, wParam, 0);
}

// Tab and Shift+Tab both type the TAB character that the list passes on to the frame.
bool IsTabCharacter(const QKeyEvent& key) {
    bool tabKey = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    return tabKey && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

TraceListWidget::TraceListWidget(CKorvixView& view, QWidget* parent)
    : QTreeView(parent), view_(view), model_(view) {
    setModel(&model_);
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ApplyColumnWidths();
    connect(header(), &QHeaderView::sectionResized, this, &TraceListWidget::OnSectionResized);
    connect(&model_, &TraceListModel::scrollToEndRequested, this, &QTreeView::scrollToBottom);
}

void TraceListWidget::OnInitialUpdate(const QFont* frameFont) {
    view_.OnInitialUpdate();
    ApplyColumnWidths();
    if (frameFont != nullptr) SetListFont(*frameFont);
    model_.PublishNow();
}

void TraceListWidget::SetListFont(const QFont& font) {
    setFont(font);
}

void TraceListWidget::ClearDebug() {
    view_.ClearDebug();
    model_.PublishNow();
}

void TraceListWidget::ToggleScrolling() {
    view_.ToggleScrolling();
    model_.PublishNow();
    emit autoScrollChanged(view_.AutoScroll());
}

void TraceListWidget::SetMaxLines() {
    BufferSizeDialog dialog(view_.MaxLines(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    view_.SetMaxLines(dialog.MaxLines());
    model_.PublishNow();
}

void TraceListWidget::Highlight() {
    HighlightRule current{view_.HighlightEnabled(), view_.HighlightColumn(),
                          view_.HighlightPattern()};
    HighlightDialog dialog(current, this);
    if (dialog.exec() != QDialog::Accepted) return;
    model_.SetHighlight(dialog.Rule());
}

void TraceListWidget::LogToFile() {
    PostToLoop(&view_, platform::WM_TOGGLELOG, 0);
}

void TraceListWidget::Print() {
    RunPrintDialog(*this, [this](QPrinter& printer) { PrintTo(printer); });
}

bool TraceListWidget::PrintTo(QPrinter& printer) {
    std::vector<ColumnPlace> columns;
    for (int visual = 0; visual < header()->count(); ++visual) {
        int column = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(column)) {
            columns.push_back({column, 0, header()->sectionSize(column)});
        }
    }
    TraceListPrinter printerJob(view_, columns, font(), logicalDpiX());
    std::optional<std::string> failure = printerJob.Print(printer);
    if (!failure) return true;
    view_.AppendOwnLine(*failure);
    model_.PublishNow();
    return false;
}

bool TraceListWidget::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsTabCharacter(*static_cast<QKeyEvent*>(event))) {
        PostToLoop(platform::Application::Instance().MainFrame(), platform::WM_MOVEFOCUS, 1);
    }
    return QTreeView::event(event);
}

void TraceListWidget::ApplyColumnWidths() {
    for (int column = 0; column < kColumnCount; ++column) {
        header()->resizeSection(column, view_.Columns().Width(column));
    }
}

void TraceListWidget::OnSectionResized(int column, int, int newWidth) {
    view_.SetColumnWidth(column, newWidth);
}

}  // namespace traceview
