// korvix run as a user runs it, with no display at all: --help and --version are answered
// without one, and the Qt options korvix takes reach Qt (-platform offscreen lets the window
// start where no display is).
#include <signal.h>

#include <QtTest>
#include <memory>

#include "korvix_user_session.h"
#include "nxb_fixture.h"

class KorvixCommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        folders_ = std::make_unique<testsupport::KorvixUserFolders>();
        // Nothing tells korvix where a window could show: a QApplication made now would fail.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) qunsetenv(name);
    }

    void answersWithoutADisplay_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("lines");  // lines the answer on stdout must hold
        QTest::newRow("--help") << "--help"
                                << QStringList{
                                       "usage: korvix [-platform NAME] [-display DISPLAY] "
                                       "[-style STYLE] [FILE]",
                                       "Options:", "Example:", "  korvix rows.nxb"};
        QTest::newRow("--version") << "--version" << QStringList{"korvix " KORVIX_VERSION};
    }
    void answersWithoutADisplay() {
        QFETCH(QString, argument);
        QFETCH(QStringList, lines);
        testsupport::ChildProcess korvix({KORVIX_PATH, argument.toStdString()}, true);
        const QStringList answer = QString::fromStdString(korvix.ReadAll()).split(u'\n');
        QCOMPARE(korvix.Wait(), 0);
        QCOMPARE(korvix.ReadErrorLine(std::chrono::milliseconds(100)), std::nullopt);
        QCOMPARE(answer.first(), lines.first());
        for (const QString& line : lines) QVERIFY2(answer.contains(line), qPrintable(line));
    }

    // The Qt options korvix takes reach QApplication in its form, given either way, and the
    // FILE after them is korvix's.
    void qtOptionsReachQt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"};
        QTest::newRow("-platform=offscreen, -style, FILE")
            << QStringList{"-platform=offscreen", "-style", "Fusion", "rows.nxb"};
    }
    void qtOptionsReachQt() {
        QFETCH(QStringList, arguments);
        testsupport::NxbCore core;
        QVERIFY2(core.Ok(), core.Error().c_str());
        std::vector<std::string> argv{KORVIX_PATH};
        for (const QString& argument : arguments) argv.push_back(argument.toStdString());
        testsupport::ChildProcess korvix(argv, true);
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::KorvixWindowServes(), 60000);
        korvix.Signal(SIGTERM);
        QCOMPARE(korvix.Wait(std::chrono::seconds(20)), 0);
    }

  private:
    std::unique_ptr<testsupport::KorvixUserFolders> folders_;
};

QTEST_GUILESS_MAIN(KorvixCommandLineTest)
#include "korvix_command_line_test.moc"
