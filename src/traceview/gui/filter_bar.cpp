#include "traceview/gui/filter_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include "traceview/gui/trace_list_widget.h"
#include "traceview/korvix_view.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

// The fields share the bar's width; below this they would hide the bar's other parts.
constexpr int kTextFieldMinimumWidth = 80;

QLineEdit* AddTextField(QToolBar& bar, const QString& label, const QString& placeholder) {
    bar.addWidget(new QLabel(label, &bar));
    auto* edit = new QLineEdit(&bar);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    edit->setMinimumWidth(kTextFieldMinimumWidth);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar.addWidget(edit);
    return edit;
}

QAction* AddChoice(QMenu& menu, const QString& title, bool checked, std::function<void(bool)> set) {
    QAction* action = menu.addAction(title);
    action->setCheckable(true);
    action->setChecked(checked);
    QObject::connect(action, &QAction::toggled, &menu, std::move(set));
    return action;
}

}  // namespace

FilterBar::FilterBar(TraceListWidget& list, ModuleNames moduleNames, QWidget* parent)
    : QToolBar(QStringLiteral("Filter"), parent),
      list_(list),
      moduleNames_(std::move(moduleNames)),
      modules_(new QToolButton(this)),
      moduleMenu_(new QMenu(this)),
      typingPause_(new QTimer(this)) {
    setObjectName(QStringLiteral("FilterBar"));
    setMovable(false);
    setFloatable(false);
    modules_->setText(QStringLiteral("Modules"));
    modules_->setMenu(moduleMenu_);
    modules_->setPopupMode(QToolButton::InstantPopup);
    addWidget(modules_);
    connect(moduleMenu_, &QMenu::aboutToShow, this, &FilterBar::FillModuleMenu);
    AddTextFields();
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPause);
    connect(typingPause_, &QTimer::timeout, this, &FilterBar::Apply);
}

void FilterBar::AddTextFields() {
    addSeparator();
    include_ = AddTextField(*this, QStringLiteral(" Include: "), QStringLiteral("text to show"));
    exclude_ = AddTextField(*this, QStringLiteral(" Exclude: "), QStringLiteral("text to hide"));
    regularExpression_ = new QCheckBox(QStringLiteral("Regular expression"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    addWidget(regularExpression_);
    addWidget(matchCase_);
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    addWidget(error_);
    AddCloseButton();
    auto startPause = [this] { typingPause_->start(); };
    connect(include_, &QLineEdit::textEdited, this, startPause);
    connect(exclude_, &QLineEdit::textEdited, this, startPause);
    // The clear button and Enter apply at once.
    for (QLineEdit* edit : {include_, exclude_}) {
        connect(edit, &QLineEdit::returnPressed, this, &FilterBar::Apply);
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text.isEmpty()) Apply();
        });
    }
    connect(regularExpression_, &QCheckBox::toggled, this, &FilterBar::Apply);
    connect(matchCase_, &QCheckBox::toggled, this, &FilterBar::Apply);
}

// At the bar's right end, as a find bar's close button sits.
void FilterBar::AddCloseButton() {
    QAction* close = addAction(QIcon::fromTheme(QStringLiteral("window-close")),
                               QStringLiteral("Close"), this, &QWidget::hide);
    close->setToolTip(QStringLiteral("Close the filter bar and show all rows"));
}

QMenu& FilterBar::ModuleMenu() {
    FillModuleMenu();
    return *moduleMenu_;
}

// The registry's names as they are now, with the choices made so far; a choice made for a
// module that has gone stays in the menu.
void FilterBar::FillModuleMenu() {
    settings_.ListModules(moduleNames_());
    moduleMenu_->clear();
    for (size_t index = 0; index < settings_.modules.size(); ++index) {
        AddChoice(*moduleMenu_, DisplayQString(settings_.modules[index].name),
                  settings_.modules[index].shown, [this, index](bool shown) {
                      settings_.modules[index].shown = shown;
                      Apply();
                  });
    }
    moduleMenu_->addSeparator();
    AddChoice(*moduleMenu_, QStringLiteral("Other modules"), settings_.otherModulesShown,
              [this](bool shown) {
                  settings_.otherModulesShown = shown;
                  Apply();
              });
    AddChoice(*moduleMenu_,
              QStringLiteral("Own rows (%1)").arg(DisplayQString(CKorvixView::kOwnModule)),
              settings_.ownRowsShown, [this](bool shown) {
                  settings_.ownRowsShown = shown;
                  Apply();
              });
}

void FilterBar::ShowOnlyModule(std::string_view module) {
    settings_.ShowOnlyModule(module);
    show();
    Apply();
}

void FilterBar::HideModule(std::string_view module) {
    settings_.HideModule(module);
    show();
    Apply();
}

void FilterBar::Apply() {
    typingPause_->stop();
    ReadTextFields();
    HandToList(!isHidden());
}

QString FilterBar::ErrorText() const {
    return error_->toolTip();
}

void FilterBar::ReadTextFields() {
    const bool expression = regularExpression_->isChecked();
    const bool matchCase = matchCase_->isChecked();
    settings_.include = {include_->text().toStdString(), expression, matchCase};
    settings_.exclude = {exclude_->text().toStdString(), expression, matchCase};
}

// The list is filtered anew only when the filter changed: each time costs a pass over all rows
// and takes the list back to its top or end.
void FilterBar::HandToList(bool open) {
    std::optional<RowFilterSettings> wanted;
    if (open && !settings_.ShowsAll()) wanted = settings_;
    if (wanted == handed_) return;
    if (!wanted) {
        SetError({});
        list_.SetFilter(std::nullopt);
        handed_.reset();
        return;
    }
    auto filter = RowFilter::Make(*wanted);
    if (auto* error = std::get_if<std::string>(&filter)) {
        SetError(QString::fromStdString(*error));
        return;
    }
    SetError({});
    list_.SetFilter(std::get<RowFilter>(std::move(filter)));
    handed_ = std::move(wanted);
}

// The bar has room for a few words only: the whole message is the tooltip.
void FilterBar::SetError(const QString& error) {
    error_->setText(error.isEmpty() ? QString() : QStringLiteral("Invalid expression"));
    error_->setToolTip(error);
}

// Only a bar hidden on purpose ends the filter, not one hidden with its minimized window.
void FilterBar::showEvent(QShowEvent* event) {
    QToolBar::showEvent(event);
    if (!event->spontaneous()) Apply();
}

void FilterBar::hideEvent(QHideEvent* event) {
    QToolBar::hideEvent(event);
    if (isHidden()) HandToList(false);
}

}  // namespace traceview
