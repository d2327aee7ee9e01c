/*
 * Asks for the row cap in a single line edit that starts with the current cap. Its validator
 * allows only zero to kMaxDigits decimal digits, and MaxLines passes the text to MaxLinesFromText.
 * OK accepts the dialog and Cancel rejects it.
 */
#include "traceview/gui/buffer_size_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "traceview/gui/dialog_frame.h"
#include "traceview/korvix_view.h"

namespace traceview {

BufferSizeDialog::BufferSizeDialog(int maxLines, QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(QString::number(maxLines), this)) {
    setWindowTitle("Buffersize");
    ShowCaptionAndCloseBoxOnly(*this);
    field_->setMaxLength(kMaxDigits);
    // The pattern also accepts an empty field. The validator is parented to the field, so it is
    // deleted with the field.
    field_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[0-9]{0,%1}").arg(kMaxDigits)), field_));
    auto* label = new QLabel("Max. number of lines:", this);
    label->setBuddy(field_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(field_, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The number starts selected and focused, so typing replaces it whole.
    field_->selectAll();
    field_->setFocus();
}

int BufferSizeDialog::MaxLines() const {
    return MaxLinesFromText(field_->text().toStdString());
}

}  // namespace traceview
