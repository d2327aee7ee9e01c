// The korvix program itself, run as a user runs it (on the offscreen platform), with a real
// core: a second start ends with status 0 and leaves the first one running; SIGINT
// and SIGTERM close the window in order.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSettings>
#include <QtTest>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "korvix_user_session.h"
#include "nxb_fixture.h"

namespace mainwindowtest {
namespace {

using testsupport::KorvixWindowServes;

size_t OpenDescriptors(pid_t pid) {
    std::error_code error;
    auto entries =
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : size_t(std::distance(entries, std::filesystem::directory_iterator()));
}

bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string() == path) return true;
    }
    return false;
}

// A client of the window's socket that connects and then says nothing; -1 on failure.
int ConnectSilently(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Whether the window answers a request to show itself: it hangs up once it has read it.
bool WindowAnswersShowRequest() {
    QLocalSocket socket;
    socket.connectToServer(app::InstanceServerPath("korvix"));
    if (!socket.waitForConnected(10000)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(10000);
    return socket.state() != QLocalSocket::ConnectedState || socket.waitForDisconnected(10000);
}

// The lines starting with "korvix: " that the window writes on stderr until it closes it.
std::vector<std::string> OwnErrorLines(testsupport::ChildProcess& korvix) {
    std::vector<std::string> lines;
    while (auto line = korvix.ReadErrorLine(std::chrono::seconds(20)))
        if (line->rfind("korvix: ", 0) == 0) lines.push_back(*line);
    return lines;
}

}  // namespace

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

    // A file that takes very long to read (a sparse terabyte of zeros): while it loads the
    // window answers requests, and SIGTERM or SIGINT still close it in order.
    void aLongLoadLeavesTheWindowAnsweringAndClosable_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void aLongLoadLeavesTheWindowAnsweringAndClosable() {
        QFETCH(int, signal);
        const std::string endless = folders_->Runtime().toStdString() + "/terabyte.nxb";
        {
            QFile file(QString::fromStdString(endless));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(1) << 40));
        }
        testsupport::ChildProcess korvix({KORVIX_PATH, endless}, true);
        QTRY_VERIFY_WITH_TIMEOUT(HoldsOpen(korvix.Pid(), endless), 60000);
        QVERIFY(WindowAnswersShowRequest());
        QVERIFY(HoldsOpen(korvix.Pid(), endless));  // still loading
        const auto sent = std::chrono::steady_clock::now();
        korvix.Signal(signal);
        QCOMPARE(korvix.Wait(std::chrono::seconds(10)), 0);
        std::cout << "closed "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - sent)
                         .count()
                  << " ms after the signal\n";
    }

    // Clients that connect to the window's socket and say nothing are hung up on, and many of
    // them at once take no more than a few descriptors; a real request is answered after.
    void idleClientsOfTheWindowSocketAreHungUpOn() {
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
        const rlim_t clients = 3000;
        QVERIFY2(limit.rlim_max > clients + 100, "too few descriptors for the test");
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);

        testsupport::ChildProcess korvix({KORVIX_PATH}, true);
        QTRY_VERIFY_WITH_TIMEOUT(KorvixWindowServes(), 60000);
        const size_t before = OpenDescriptors(korvix.Pid());
        std::vector<int> idle;
        for (rlim_t i = 0; i < clients; ++i) {
            const int fd = ConnectSilently(app::InstanceServerPath("korvix"));
            QVERIFY(fd >= 0);
            idle.push_back(fd);
        }
        const size_t during = OpenDescriptors(korvix.Pid());
        std::cout << "window descriptors: " << before << " before, " << during << " with "
                  << clients << " idle clients\n";
        QVERIFY2(during < before + clients / 10, std::to_string(during).c_str());
        // The first one is hung up on once it has idled long enough: its read sees the end.
        char byte;
        QCOMPARE(read(idle.front(), &byte, 1), ssize_t(0));
        for (int fd : idle) close(fd);
        QTRY_VERIFY_WITH_TIMEOUT(WindowAnswersShowRequest(), 20000);
        korvix.Signal(SIGTERM);
        QCOMPARE(korvix.Wait(std::chrono::seconds(20)), 0);
    }

    // Something that is no socket of ours at the socket's path stays; the window runs without
    // answering second starts and says why once on stderr.
    void somethingElseAtTheSocketPathIsNamedOnce() {
        const QString path = app::InstanceServerPath("korvix");
        QVERIFY(QDir().mkdir(path));
        testsupport::ChildProcess korvix({KORVIX_PATH}, true);
        std::optional<std::string> first;
        do first = korvix.ReadErrorLine(std::chrono::seconds(60));
        while (first && first->rfind("korvix: ", 0) != 0);
        QCOMPARE(first, std::optional<std::string>(
                            "korvix: cannot listen on " + path.toStdString() +
                            " (something else is in its place); a second start cannot bring "
                            "this window forward"));
        QVERIFY(QFileInfo(path).isDir());
        korvix.Signal(SIGTERM);
        QCOMPARE(korvix.Wait(std::chrono::seconds(20)), 0);
        QCOMPARE(OwnErrorLines(korvix), std::vector<std::string>{});
    }

    // Widths no list could have had are replaced by the defaults, and those are written back.
    void impossibleColumnWidthsAreReplacedByTheDefaults() {
        const QString file = folders_->Config() + "/Terv/Korvix.conf";
        {
            QSettings stored(file, QSettings::IniFormat);
            stored.setValue("Terv/Column0", "-2147483648");
            stored.setValue("Terv/Column1", "-1");
            stored.setValue("Terv/Column2", "2147483647");
            stored.setValue("Terv/Column3", "32768");
        }
        testsupport::ChildProcess korvix({KORVIX_PATH}, true);
        QTRY_VERIFY_WITH_TIMEOUT(KorvixWindowServes(), 60000);
        korvix.Signal(SIGTERM);
        QCOMPARE(korvix.Wait(std::chrono::seconds(20)), 0);
        QSettings stored(file, QSettings::IniFormat);
        QCOMPARE(stored.value("Terv/Column0").toString(), QStringLiteral("45"));
        QCOMPARE(stored.value("Terv/Column1").toString(), QStringLiteral("100"));
        QCOMPARE(stored.value("Terv/Column2").toString(), QStringLiteral("60"));
        QCOMPARE(stored.value("Terv/Column3").toString(), QStringLiteral("450"));
    }

  private:
    std::unique_ptr<testsupport::KorvixUserFolders> folders_;
    testsupport::NxbCore core_;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::KorvixProcessTest)
#include "korvix_process_test.moc"
