// korvix [FILE]: the desktop monitor.
#include <QApplication>

#include "app/gui/korvix_app.h"
#include "app/termination_signals.h"

int main(int argc, char** argv) {
    // Before QApplication, which starts threads of its own.
    const int terminationSignals = app::BlockTerminationSignals();
    QApplication qtApplication(argc, argv);
    app::KorvixApp::Options options;
    options.terminationSignals = terminationSignals;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) options.file = arguments.at(1).toStdString();
    app::KorvixApp korvix(options);
    if (!korvix.InitInstance()) return 0;
    return qtApplication.exec();
}
