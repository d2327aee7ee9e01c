/*
 * Edits the list of coloured highlight rules. HighlightRulesDialog keeps rules_ in the list's
 * order, while each item's check box holds whether its rule is on, and Rules() merges the two.
 * Each change first folds the tick marks into rules_ through Rules(), then alters rules_ and the
 * list together, so item and rule stay at the same index. Add and Edit open a modal
 * HighlightRuleEditor and take its Rule() only when it is accepted.
 */
#include "traceview/gui/highlight_rules_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "traceview/gui/dialog_frame.h"
#include "traceview/gui/row_colours.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

// A 16 by 14 pixmap filled with the colour and framed. The rectangle is shrunk by one pixel on the
// right and bottom so its frame falls inside the pixmap. The temporary painter ends at the
// semicolon, before the pixmap is copied into the icon.
QIcon Swatch(RowColour colour) {
    QPixmap swatch(16, 14);
    swatch.fill(ToQColor(colour));
    QPainter(&swatch).drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Untinted in a selected item too, where the colour matters as much.
    QIcon icon(swatch);
    icon.addPixmap(swatch, QIcon::Selected);
    return icon;
}

// OK is the default button, so Enter in a field accepts the dialog.
QDialogButtonBox* OkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// "Module contains “DRV”".
QString RuleTitle(const HighlightRule& rule) {
    return QStringLiteral("%1 contains \u201C%2\u201D")
        .arg(DisplayQString(HighlightColumnName(rule.column)),
             QString::fromStdString(rule.pattern));
}

}  // namespace

HighlightRuleEditor::HighlightRuleEditor(const ColouredRule& rule, QWidget* parent)
    : QDialog(parent),
      enabled_(new QCheckBox(QStringLiteral("On"), this)),
      column_(new QComboBox(this)),
      pattern_(new QLineEdit(this)),
      colour_(new QComboBox(this)) {
    ShowCaptionAndCloseBoxOnly(*this);
    setWindowTitle(QStringLiteral("Highlight Rule"));
    enabled_->setChecked(rule.rule.enabled);
    for (int choice : {kHighlightModule, kHighlightText}) {
        column_->addItem(DisplayQString(HighlightColumnName(choice)), choice);
    }
    // ListColumn() is compared with the list's Module column; every other column shows as Text.
    column_->setCurrentIndex(column_->findData(
        rule.rule.ListColumn() == kColumnModule ? kHighlightModule : kHighlightText));
    pattern_->setText(QString::fromStdString(rule.rule.pattern));
    pattern_->setMinimumWidth(220);
    // Each item shows the swatch and the colour's name, and keeps ColourText as its data, the key
    // that findData and Rule() use.
    auto addColour = [this](RowColour colour) {
        colour_->addItem(Swatch(colour), QString::fromStdString(ColourName(colour)),
                         QString::fromStdString(ColourText(colour)));
    };
    for (RowColour colour : HighlightPalette()) addColour(colour);
    // A colour of the settings file outside the palette stays selectable.
    QString current = QString::fromStdString(ColourText(rule.colour));
    // Without this, findData below would give -1 and no colour would be selected.
    if (colour_->findData(current) < 0) addColour(rule.colour);
    colour_->setCurrentIndex(colour_->findData(current));

    auto* row = new QHBoxLayout;
    row->addWidget(enabled_);
    row->addWidget(column_);
    row->addWidget(new QLabel(QStringLiteral("contains"), this));
    row->addWidget(pattern_, 1);
    row->addWidget(colour_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancel(*this));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    pattern_->setFocus();
}

ColouredRule HighlightRuleEditor::Rule() const {
    // Text that ColourFromText cannot read falls back to the palette's second colour.
    RowColour colour = ColourFromText(colour_->currentData().toString().toStdString())
                           .value_or(HighlightPalette()[1]);
    return {{enabled_->isChecked(), column_->currentData().toInt(), pattern_->text().toStdString()},
            colour};
}

HighlightRulesDialog::HighlightRulesDialog(const HighlightRules& rules, QWidget* parent)
    : QDialog(parent),
      rules_(rules.Rules()),
      list_(new QListWidget(this)),
      add_(new QPushButton(QStringLiteral("&Add..."), this)),
      edit_(new QPushButton(QStringLiteral("&Edit..."), this)),
      remove_(new QPushButton(QStringLiteral("&Remove"), this)) {
    ShowCaptionAndCloseBoxOnly(*this);
    setWindowTitle(QStringLiteral("Highlight Rules"));
    for (const ColouredRule& rule : rules_) ShowRule(*new QListWidgetItem(list_), rule);
    list_->setMinimumSize(320, 160);
    connect(add_, &QPushButton::clicked, this, &HighlightRulesDialog::AddRule);
    connect(edit_, &QPushButton::clicked, this, &HighlightRulesDialog::EditSelectedRule);
    connect(remove_, &QPushButton::clicked, this, &HighlightRulesDialog::RemoveSelectedRule);
    connect(list_, &QListWidget::itemDoubleClicked, this, &HighlightRulesDialog::EditSelectedRule);
    connect(list_, &QListWidget::currentRowChanged, this, &HighlightRulesDialog::UpdateButtons);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(OkCancel(*this));
    // Selecting the first row enables Edit and Remove when the list is not empty.
    if (list_->count() > 0) list_->setCurrentRow(0);
    UpdateButtons();
}

// The item shows the rule in its colour, with dark text so that it reads in any theme.
void HighlightRulesDialog::ShowRule(QListWidgetItem& item, const ColouredRule& rule) {
    item.setText(RuleTitle(rule.rule));
    // The swatch shows the colour also while the item is selected.
    item.setIcon(Swatch(rule.colour));
    // Until Rules() reads it, the item's check box holds whether the rule is on, not rules_.
    item.setFlags(item.flags() | Qt::ItemIsUserCheckable);
    item.setCheckState(rule.rule.enabled ? Qt::Checked : Qt::Unchecked);
    item.setBackground(ToQColor(rule.colour));
    item.setForeground(QColor(Qt::black));
}

std::vector<ColouredRule> HighlightRulesDialog::Rules() const {
    std::vector<ColouredRule> rules = rules_;
    // Indexes rules_ by list row, so every change must keep one rule per item at the same
    // position.
    for (int row = 0; row < list_->count(); ++row) {
        rules[static_cast<size_t>(row)].rule.enabled =
            list_->item(row)->checkState() == Qt::Checked;
    }
    return rules;
}

void HighlightRulesDialog::AddRule() {
    // UnusedColour is asked of the rules with their current tick marks, so the new rule's colour
    // is chosen from the rules as the list shows them.
    HighlightRules current;
    current.Set(Rules());
    ColouredRule fresh;
    fresh.rule.enabled = true;
    fresh.rule.column = kHighlightText;
    fresh.colour = current.UnusedColour();
    HighlightRuleEditor editor(fresh, this);
    if (editor.exec() != QDialog::Accepted) return;
    // Folds the tick marks into rules_ before the new rule is appended, so the list and rules_
    // stay the same length.
    rules_ = Rules();
    rules_.push_back(editor.Rule());
    ShowRule(*new QListWidgetItem(list_), rules_.back());
    list_->setCurrentRow(list_->count() - 1);
    UpdateButtons();
}

void HighlightRulesDialog::EditSelectedRule() {
    int row = list_->currentRow();
    if (row < 0) return;
    // Taken before the editor opens, so the editor starts with the rule's tick mark as the list
    // shows it. On Cancel, only the tick marks are stored.
    rules_ = Rules();
    HighlightRuleEditor editor(rules_[static_cast<size_t>(row)], this);
    if (editor.exec() != QDialog::Accepted) return;
    rules_[static_cast<size_t>(row)] = editor.Rule();
    ShowRule(*list_->item(row), rules_[static_cast<size_t>(row)]);
}

void HighlightRulesDialog::RemoveSelectedRule() {
    int row = list_->currentRow();
    if (row < 0) return;
    rules_ = Rules();
    // The tick marks are folded in before the erase, so the rules after row keep theirs as they
    // move up.
    rules_.erase(rules_.begin() + row);
    // takeItem detaches the item from the list, which then no longer deletes it.
    delete list_->takeItem(row);
    UpdateButtons();
}

void HighlightRulesDialog::UpdateButtons() {
    bool selected = list_->currentRow() >= 0;
    // Add stays off once the list holds kMaxRules rules; Edit and Remove need a current row.
    add_->setEnabled(static_cast<size_t>(list_->count()) < HighlightRules::kMaxRules);
    edit_->setEnabled(selected);
    remove_->setEnabled(selected);
}

}  // namespace traceview
