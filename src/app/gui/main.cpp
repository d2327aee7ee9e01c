// korvix [-platform NAME] [-display DISPLAY] [-style STYLE] [FILE]: the desktop monitor.
#include <QApplication>
#include <vector>

#include "app/gui/korvix_app.h"
#include "app/gui/korvix_options.h"
#include "app/termination_signals.h"

int main(int argc, char** argv) {
    app::KorvixOptions options;
    if (auto status = app::KorvixCommandLine(&options).Parse(argc, argv, stdout, stderr))
        return *status;
    // QApplication sees only the Qt options korvix accepted; they outlive it in options.
    std::vector<char*> qtArgv{argv[0]};
    for (std::string& argument : options.qtArguments) qtArgv.push_back(argument.data());
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);

    // Before QApplication, which starts threads of its own.
    const int terminationSignals = app::BlockTerminationSignals();
    QApplication qtApplication(qtArgc, qtArgv.data());
    app::KorvixApp korvix({.file = options.file, .terminationSignals = terminationSignals});
    if (!korvix.InitInstance()) return korvix.ExitStatus();
    return qtApplication.exec();
}
