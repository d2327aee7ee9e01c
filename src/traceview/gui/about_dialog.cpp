#include "traceview/gui/about_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "program_icon.h"
#include "traceview/product_version.h"
#include "traceview/qt/display_qstring.h"

namespace traceview {
namespace {

constexpr int kIconSize = 32;

}  // namespace

AboutDialog::AboutDialog(const SystemInfoSource& source, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Information");
    SystemInfo info(source);
    AboutBoxTexts texts = AboutBoxTextsFor(info, ProductVersion(), LegalCopyright());

    auto* icon = new QLabel(this);
    icon->setPixmap(resources::ProgramIcon().pixmap(kIconSize, kIconSize));
    auto* title = new QVBoxLayout;
    title->addWidget(AddField("version", texts.version));
    title->addWidget(AddField("copyright", texts.copyright));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(title, 1);

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(12);
    // Each pair is a caption and its value field; the loop puts captions in column 0 and values in
    // column 1, one grid row each.
    const std::pair<const char*, QLabel*> rows[] = {
        {"Operating System:", AddField("os", texts.os)},
        {"BIOS:", AddField("bios", texts.bios)},
        {"Physical Memory:", AddField("memory", texts.physicalMemory)},
    };
    int row = 0;
    for (const auto& [label, field] : rows) {
        facts->addWidget(new QLabel(label, this), row, 0);
        facts->addWidget(field, row++, 1);
    }
    // Only the value column stretches, so long values take the extra width and the captions stay
    // narrow.
    facts->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(10);
    layout->addLayout(facts);
    layout->addWidget(AddField("processorsLabel", texts.processorsLabel));
    // The processor lines end with a line feed each; the last one would add an empty line.
    std::string processors = texts.processors;
    if (!processors.empty() && processors.back() == '\n') processors.pop_back();
    // Without processors the field takes no room at all.
    QLabel* processorLines = AddField("processors", processors);
    processorLines->setVisible(!processors.empty());
    layout->addWidget(processorLines);
    // SetFixedSize makes the dialog take its layout's size hint, so it fits its contents and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutDialog::FieldText(const QString& name) const {
    auto* field = findChild<QLabel*>(name);
    return field != nullptr ? field->text() : QString();
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // Return and Enter close the dialog as accepted even though it has no buttons; other keys,
    // Escape among them, go to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLabel* AboutDialog::AddField(const QString& name, const std::string& text) {
    auto* field = new QLabel(DisplayQString(text), this);
    // The object name is the key that FieldText passes to findChild.
    field->setObjectName(name);
    // Plain text keeps text read from the machine from being taken as rich-text markup.
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return field;
}

}  // namespace traceview
