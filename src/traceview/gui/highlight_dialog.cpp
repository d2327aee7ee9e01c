/*
 * Edits the one Highlight rule. The constructor copies a HighlightRule into a check box, a
 * two-choice column box and a pattern field, and Rule() reads them back into a new rule.
 * UpdateEnabling makes the column box and the pattern follow the check box.
 */
#include "traceview/gui/highlight_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "traceview/gui/row_colours.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

// A fixed 18 by 16 frame, filled through its style sheet with the palette's first colour, the one
// the rows this rule marks get.
QFrame* ColourSwatch(QWidget* parent) {
    auto* swatch = new QFrame(parent);
    swatch->setFixedSize(18, 16);
    swatch->setStyleSheet(QString("background-color: %1; border: 1px solid black;")
                              .arg(HighlightBackground().name()));
    return swatch;
}

}  // namespace

HighlightDialog::HighlightDialog(const HighlightRule& rule, QWidget* parent)
    : QDialog(parent),
      enabled_(new QCheckBox(this)),
      column_(new QComboBox(this)),
      pattern_(new QLineEdit(this)) {
    setWindowTitle("Highlight");
    // Each item keeps its column number as data, so Rule() and findData work on the number, not on
    // the shown name.
    for (int choice : {kHighlightModule, kHighlightText}) {
        column_->addItem(DisplayQString(HighlightColumnName(choice)), choice);
    }
    // Any column other than kHighlightModule is shown as Text.
    column_->setCurrentIndex(
        column_->findData(rule.column == kHighlightModule ? kHighlightModule : kHighlightText));
    pattern_->setText(QString::fromStdString(rule.pattern));
    pattern_->setMinimumWidth(220);
    enabled_->setChecked(rule.enabled);
    connect(enabled_, &QCheckBox::toggled, this, &HighlightDialog::UpdateEnabling);
    // setChecked ran before the connection was made, so the enabling is set once here by hand.
    UpdateEnabling();

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(enabled_);
    ruleRow->addWidget(ColourSwatch(this));
    ruleRow->addWidget(column_);
    ruleRow->addWidget(pattern_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ruleRow);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The first control, the check box, starts with the focus.
    enabled_->setFocus();
}

HighlightRule HighlightDialog::Rule() const {
    return {enabled_->isChecked(), column_->currentData().toInt(), pattern_->text().toStdString()};
}

void HighlightDialog::UpdateEnabling() {
    column_->setEnabled(enabled_->isChecked());
    pattern_->setEnabled(enabled_->isChecked());
}

}  // namespace traceview
