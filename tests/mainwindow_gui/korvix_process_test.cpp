// The korvix program itself, run as a user runs it (on the offscreen platform), with a real
// core: a second start ends at once with status 0 and leaves the first one running.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "app/gui/instance_server.h"
#include "nxb_fixture.h"

namespace mainwindowtest {

class KorvixProcessTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QVERIFY2(core_.Ok(), core_.Error().c_str());
    }

    void aSecondStartEndsAtOnceWithStatusZero() {
        testsupport::ChildProcess first({KORVIX_PATH}, true);
        QVERIFY(first.Started());
        // The first instance listens once its window shows.
        const QString server = app::InstanceServerPath("korvix");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(server), 20000);

        QElapsedTimer elapsed;
        elapsed.start();
        testsupport::ChildProcess second({KORVIX_PATH}, true);
        QCOMPARE(second.Wait(std::chrono::seconds(20)), 0);
        // Not the guard's time-out: the first instance had released the start-up lock.
        QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(second.ReadErrorLine(std::chrono::milliseconds(200)), std::nullopt);

        QCOMPARE(first.Wait(std::chrono::milliseconds(300)), -1);  // still running
        first.Kill();
    }

  private:
    QTemporaryDir runtime_;
    QTemporaryDir config_;
    testsupport::NxbCore core_;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::KorvixProcessTest)
#include "korvix_process_test.moc"
