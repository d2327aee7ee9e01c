#pragma once
// The frame of the list's modal dialogs: a caption with the close box and nothing else, since
// such a dialog has nothing to minimize or maximize.
#include <QDialog>

namespace traceview {

inline void ShowCaptionAndCloseBoxOnly(QDialog& dialog) {
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

}  // namespace traceview
