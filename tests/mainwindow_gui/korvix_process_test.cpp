// The korvix program itself, run as a user runs it (on the offscreen platform), with a real
// core: a second start ends with status 0 and leaves the first one running; SIGINT
// and SIGTERM close the window in order.
#include <signal.h>

#include <QFile>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "korvix_user_session.h"
#include "nxb_fixture.h"

namespace mainwindowtest {

using testsupport::KorvixWindowServes;

class KorvixProcessTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        folders_ = std::make_unique<testsupport::KorvixUserFolders>();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY2(core_.Ok(), core_.Error().c_str());
    }

    void aSecondStartEndsWithStatusZeroAndLeavesTheFirstRunning() {
        testsupport::ChildProcess first({KORVIX_PATH}, true);
        QVERIFY(first.Started());
        QTRY_VERIFY_WITH_TIMEOUT(KorvixWindowServes(), 60000);

        testsupport::ChildProcess second({KORVIX_PATH}, true);
        QCOMPARE(second.Wait(std::chrono::seconds(30)), 0);
        QCOMPARE(second.ReadErrorLine(std::chrono::milliseconds(200)), std::nullopt);

        QCOMPARE(first.Wait(std::chrono::milliseconds(300)), -1);  // still running
        first.Kill();
    }

    // A runtime folder the guard must not use is named on stderr and in a box (which this test
    // leaves unanswered): never taken for another instance, which would end quietly.
    void aGuardFolderThatIsALinkIsNamedAndNoWindowServes() {
        const QString link = folders_->Runtime() + QStringLiteral("/link");
        QVERIFY(QFile::link(folders_->Runtime(), link));
        qputenv("XDG_RUNTIME_DIR", link.toUtf8());
        testsupport::ChildProcess korvix({KORVIX_PATH}, true);
        qputenv("XDG_RUNTIME_DIR", folders_->Runtime().toUtf8());
        QVERIFY(korvix.Started());
        // Qt's own warning about the folder may come first.
        std::optional<std::string> line;
        do line = korvix.ReadErrorLine(std::chrono::seconds(60));
        while (line && line->rfind("korvix: ", 0) != 0);
        QCOMPARE(line, std::optional<std::string>("korvix: " + link.toStdString() +
                                                  " is a symbolic link"));
        QVERIFY(!KorvixWindowServes());
        korvix.Kill();
    }

    void terminationSignalsCloseTheWindowInOrder_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("flood");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM while modules flood") << SIGTERM << true;
    }
    void terminationSignalsCloseTheWindowInOrder() {
        QFETCH(int, signal);
        QFETCH(bool, flood);
        std::unique_ptr<testsupport::ChildProcess> demo;
        if (flood)
            demo = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
                testsupport::kNxbDemoPath, "--modules", "2", "--rate", "0", "--seconds", "30"});
        testsupport::ChildProcess korvix({KORVIX_PATH}, true);
        QTRY_VERIFY_WITH_TIMEOUT(KorvixWindowServes(), 60000);
        if (flood) QTest::qWait(1000);  // the list fills meanwhile
        korvix.Signal(signal);
        QCOMPARE(korvix.Wait(std::chrono::seconds(20)), 0);
        // The close sequence ran: the window's values are in the settings file.
        QSettings stored(folders_->Config() + "/Terv/Korvix.conf", QSettings::IniFormat);
        QCOMPARE(stored.value("Terv/MainStyle").toString(), QStringLiteral("0"));
        QCOMPARE(stored.value("Terv/MainLeft").toString(), QStringLiteral("100"));
        QVERIFY(stored.contains("Terv/Column0"));
        // And the core took the monitor's leave: the next one registers.
        testsupport::ChildProcess next({KORVIX_PATH}, true);
        QTRY_VERIFY_WITH_TIMEOUT(KorvixWindowServes(), 60000);
        next.Signal(SIGTERM);
        QCOMPARE(next.Wait(std::chrono::seconds(20)), 0);
    }

  private:
    std::unique_ptr<testsupport::KorvixUserFolders> folders_;
    testsupport::NxbCore core_;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::KorvixProcessTest)
#include "korvix_process_test.moc"
