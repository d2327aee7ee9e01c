#include "traceview/gui/qt_file_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace traceview {

namespace {

// Qt's patterns for a filter's pattern part: ";" separates patterns, and "*.*" stands for
// every file, also one without a dot in its name (README, most logs).
QString QtPatterns(const QString& patterns) {
    QStringList qtPatterns = patterns.split(';', Qt::SkipEmptyParts);
    for (QString& pattern : qtPatterns)
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    return qtPatterns.join(' ');
}

}  // namespace

QStringList NameFilters(std::string_view filter) {
    QStringList filters;
    // Description and pattern alternate; the empty part after the last "|" ends the list.
    QStringList parts = QString::fromUtf8(filter.data(), qsizetype(filter.size())).split('|');
    for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
        if (parts[index].isEmpty()) break;
        filters << parts[index] + QStringLiteral(" (") + QtPatterns(parts[index + 1]) + ')';
    }
    return filters;
}

void SetUpFileDialog(QFileDialog& dialog, const FileDialogOptions& options) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(options.saveStyle ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(options.saveStyle ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.promptReplace);
    // Qt takes a filter's patterns from its last brackets; without the details it shows the
    // rest, which is the description as it stands.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(options.filter));
    dialog.setDefaultSuffix(QString::fromUtf8(options.defaultExtension.data(),
                                              qsizetype(options.defaultExtension.size())));
    dialog.selectFile(
        QString::fromUtf8(options.initialName.data(), qsizetype(options.initialName.size())));
}

std::optional<std::string> QtFileDialog::Choose(FileDialogUse, const FileDialogOptions& options) {
    QFileDialog dialog(parent_);
    SetUpFileDialog(dialog, options);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace traceview
