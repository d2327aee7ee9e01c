// korvix [FILE]: the desktop monitor.
#include <QApplication>

#include "app/gui/korvix_app.h"

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    app::KorvixApp::Options options;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) options.file = arguments.at(1).toStdString();
    app::KorvixApp korvix(options);
    if (!korvix.InitInstance()) return 0;
    return qtApplication.exec();
}
