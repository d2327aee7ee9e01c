/*
 * Shared helpers for the widget tests. IsTestModule decides which module names the view accepts,
 * and FeedBlock packs lines into one trace block for the view. WhenModalShown polls every 10 ms
 * for the next visible modal widget and acts on it while the caller's exec() blocks.
 * ScreenshotFolder reads its folder from the environment and creates it, and WithWindowOver
 * composes two window grabs into one picture.
 */
#include "list_test_support.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <cctype>
#include <memory>

#include "traceview/trace_block_reader.h"

namespace traceview::testing {

bool IsTestModule(std::string_view word) {
    std::string upper;
    for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "DRV" || upper == "EMIT") return true;
    // Apart from DRV and EMIT, a name passes only if it has at most five letters, starts with DE
    // and ends in a digit. For example "demo1" passes, but "demos1" is too long and "de12x" ends
    // in a letter.
    return upper.size() <= 5 && upper.rfind("DE", 0) == 0 &&
           std::isdigit(static_cast<unsigned char>(upper.back()));
}

void FeedBlock(CKorvixView& view, const std::vector<std::string>& lines) {
    std::string block;
    // Each line is ended by a NUL byte, so {"a","b"} becomes a\0b\0 before the resize pads it.
    for (const std::string& line : lines) block += line + '\0';
    // The empty line that ends the block, and room up to a whole half.
    block.resize(std::max(block.size() + 1, kTraceBlockSize), '\0');
    view.AppendTraceBlock(block.data(), block.size());
}

void WhenModalShown(std::function<void(QWidget& dialog)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) return;
        poll->stop();
        // The timer is deleted with deleteLater rather than delete, because its own timeout
        // handler is still running; stopping it first keeps act from running twice.
        poll->deleteLater();
        act(*dialog);
    });
    poll->start();
}

QString ScreenshotFolder() {
    QString folder = qEnvironmentVariable("KORVIX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) QDir().mkpath(folder);
    return folder;
}

QImage WithWindowOver(QWidget& window, QWidget& over) {
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(over.mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                       over.grab());
    return image;
}

}  // namespace traceview::testing
