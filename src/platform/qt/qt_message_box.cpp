#include "platform/qt/qt_message_box.h"

#include <QMessageBox>

#include "platform/message_box.h"

namespace platform {

void InstallQtMessageBoxes() {
    SetMessageBoxHandler([](const std::string& text, const std::string& caption) {
        // No owner window: the box may come before any window exists.
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok);
        box.exec();
    });
}

}  // namespace platform
