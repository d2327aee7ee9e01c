// KorvixApp's start-up and close with a real core: the core missing, a file named on the
// command line, a second start bringing the first window forward, and a close while modules
// flood the list.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/gui/instance_server.h"
#include "app/instance_request.h"
#include "app/korvix_doc.h"
#include "app/link_failure_printer.h"
#include "app/link_keeper.h"
#include "app/monitor_calls.h"
#include "app/single_instance_guard.h"
#include "commands/gui/modules_panel.h"
#include "driverlink/nt_link.h"
#include "frame_fixture.h"
#include "list_test_support.h"
#include "platform/queue_message_loop.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// Whether this process holds a descriptor open on path.
bool HoldsFileOpen(const std::string& path) {
    // weakly_canonical resolves the path the same way the kernel does for the links in
    // /proc/self/fd. If reading a link fails, the result is an empty path, which never matches.
    const std::string wanted = std::filesystem::weakly_canonical(path).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == wanted) return true;
    }
    return false;
}

// Only an exact match on the text column counts.
bool HasRowWithText(traceview::CKorvixView& view, std::string_view text) {
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText) == text) return true;
    return false;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The result is true only when the file opened and every byte was written. QFile closes the
    // file when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// In a forked child: becomes the user nobody, connects to the socket, sends the request and
// copies the reply into out. Only calls that are safe after fork(); the exit status says
// which step failed.
int SendAsNobody(const QByteArray& socketPath, const std::string& request, int out) {
    constexpr uid_t kNobody = 65534;
    // The group is dropped first, because after setuid the process could no longer change its
    // group. Exit status 10 means this step failed.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 10;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-filled, so a path shorter than sun_path ends with a zero byte.
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Exit status 11 covers both a failed socket and a failed connect.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 11;
    // Exit status 12 means the request was not written whole.
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) return 12;
    char buffer[256];
    // The reply is copied until the server closes the connection, when read returns 0. Exit status
    // 13 means a write to out fell short.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        if (write(out, buffer, size_t(got)) != got) return 13;
    return 0;
}

}  // namespace

class KorvixAppTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test gets a fresh fixture, and cleanup() removes it again.
    void init() {
        fixture_ = std::make_unique<FrameFixture>();
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
    }
    void cleanup() { fixture_.reset(); }

    void noCoreShowsTheBoxAndEndsWithMinusOneBeforeAnyWindow() {
        // With the core stopped, registration fails. Stop returns the core's exit status, which
        // must be 0.
        QCOMPARE(fixture_->core.Stop(), 0);
        QString caption, text;
        bool windowBeforeBox = true;
        // windowBeforeBox ends up true only if a main frame already exists when the modal box
        // appears.
        traceview::testing::WhenModalShown([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            text = box->text();
            windowBeforeBox = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<mainwindow::CMainFrame*>(widget)) windowBeforeBox = true;
            // Accepting the box lets start-up go on to end the process.
            box->accept();
        });
        int code = 0;
        try {
            // Instead of ending the process, Start throws ProcessEnded carrying the exit code.
            fixture_->Start();
        } catch (const ProcessEnded& ended) {
            code = ended.code;
        }
        QCOMPARE(code, -1);
        QCOMPARE(caption, QStringLiteral("Error"));
        QCOMPARE(text, QStringLiteral("Registering at NXB failed.\n"
                                      "The NXB is possibly not running           "));
        QVERIFY(!windowBeforeBox);
        QCOMPARE(fixture_->Frame(), nullptr);
    }

    void namedFileRowsAreLoadedOnceTheWindowShows() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("saved rows.nxb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These are two tab-separated rows with CRLF line ends. The second row has empty time and
        // source fields.
        file.write("   7\t12:00:00,000\tDRV\tfirst loaded\r\n   8\t\t\tsecond loaded\r\n");
        file.close();

        mainwindow::CMainFrame* frame = fixture_->Start(path.toStdString());
        QVERIFY(frame != nullptr);
        // The file loads after the window shows, so the test waits for its last row.
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(frame->View(), "second loaded"); }));
        QVERIFY(HasRowWithText(frame->View(), "first loaded"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix - saved rows.nxb"));
        // The named file answered that one Open only: the next asks the user.
        QVERIFY(fixture_->fileDialog.uses.empty());
        // With the named file used up, Open must now ask the dialog. The fixture records each use.
        frame->Actions().open->trigger();
        QVERIFY(fixture_->WaitFor([&] { return fixture_->fileDialog.uses.size() == 1; }));
    }

    // Besides a missing file, files a load would wait on for ever: a device without end and
    // a FIFO nobody writes into.
    void namedFileThatCannotBeReadSaysSoInTheList_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/korvix/rows.nxb");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
    }
    void namedFileThatCannotBeReadSaysSoInTheList() {
        QFETCH(QString, name);
        QTemporaryDir folder;
        std::string path = name.toStdString();
        // Names without a leading slash become a FIFO in the temporary folder, and nothing ever
        // writes into it.
        if (!name.startsWith('/')) {
            path = folder.filePath(name).toStdString();
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        }
        mainwindow::CMainFrame* frame = fixture_->Start(path);
        QVERIFY(frame != nullptr);
        QVERIFY(fixture_->WaitFor([&] {
            return HasRowWithText(frame->View(), "The file " + path + " could not be read !");
        }));
        // A file that could not be read does not appear in the title.
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix"));
    }

    void aSecondStartBringsTheMinimizedWindowBack_data() {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximized") << true;
    }
    void aSecondStartBringsTheMinimizedWindowBack() {
        QFETCH(bool, maximized);
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // Maximizing before minimizing checks that the window comes back in that state.
        if (maximized) frame->showMaximized();
        frame->showMinimized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMinimized(); }));

        // The asking side blocks, as a second process would: run it beside the loop.
        bool asked = false;
        std::atomic<bool> answered = false;
        // Asking blocks until the first instance answers, and its answer is handled by this
        // thread's loop. So the asking runs on another thread while WaitFor runs the loop.
        std::thread second([&] {
            asked = app::AskFirstInstanceToShow(app::ProcessGuardBaseName());
            answered = true;
        });
        const bool done = fixture_->WaitFor([&] { return answered.load(); });
        // The thread is joined before any check, so no failing QVERIFY can return while the
        // std::thread is still joinable.
        second.join();
        QVERIFY(done);
        QVERIFY(asked);
        QVERIFY(fixture_->WaitFor([&] { return !frame->isMinimized(); }));
        QCOMPARE(frame->isMaximized(), maximized);
        QVERIFY(frame->isVisible());
    }

    // A later start hands its file over: the rows load as File, Open loads them (a plain line
    // whole into Text), the title names the file and the window comes back from the taskbar.
    void aSecondStartHandsItsFileToTheWindow() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("handed over.log"));
        // One tab-separated row and one plain line that has no fields.
        QVERIFY(WriteFile(path,
                          "   7\t12:00:00,000\tDRV\tfirst handed\r\n"
                          "Dec 17 18:02:11 host plain line\n"));
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        frame->showMinimized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMinimized(); }));

        // The thread writes reply, and it is read only after the join.
        std::optional<std::string> reply;
        std::atomic<bool> answered = false;
        std::thread second([&] {
            reply = app::AskFirstInstanceToOpen(app::ProcessGuardBaseName(), path.toStdString());
            answered = true;
        });
        // The loop runs until the asker has its answer: the answer leaves through the loop.
        const bool done = fixture_->WaitFor([&] { return answered.load(); });
        second.join();
        QVERIFY(done);
        // On failure, the message shows the reply received, or that there was none.
        QVERIFY2(reply == std::optional<std::string>(app::kRequestDoneReply),
                 reply ? ("reply \"" + *reply + "\"").c_str() : "no reply");
        QVERIFY(HasRowWithText(frame->View(), "Dec 17 18:02:11 host plain line"));
        QVERIFY(HasRowWithText(frame->View(), "first handed"));
        QVERIFY(!frame->isMinimized());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix - handed over.log"));
        // The handed file answered that one Open only.
        frame->Actions().open->trigger();
        QVERIFY(fixture_->WaitFor([&] { return fixture_->fileDialog.uses.size() == 1; }));
    }

    // Requests the window does not take are answered with the problem and change nothing.
    void badRequestsAreRefusedWithTheProblem_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n")
                                 << QByteArray("refused: unknown request\n");
        // The number after "open" is the path length. 8 matches "rows.nxb", so only the missing
        // leading slash is refused.
        QTest::newRow("relative path")
            << QByteArray("open 8\nrows.nxb") << QByteArray("refused: the path is not absolute\n");
        // 99999 lies outside 1 to 4095, so the request is refused before any path is read.
        QTest::newRow("path too long")
            << QByteArray("open 99999\n/")
            << QByteArray("refused: the path length is no number from 1 to 4095\n");
    }
    void badRequestsAreRefusedWithTheProblem() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // The row count is taken here to prove that a refused request adds no rows.
        const size_t rows = frame->View().RowCount();
        QLocalSocket socket;
        socket.connectToServer(app::InstanceServerPath(app::ProcessGuardBaseName()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(request);
        // The server closes the connection after its reply. The loop must run for the server to
        // read the request and answer.
        QVERIFY(fixture_->WaitFor([&] { return socket.state() != QLocalSocket::ConnectedState; }));
        QCOMPARE(socket.readAll(), reply);
        QCOMPARE(frame->View().RowCount(), rows);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix"));
    }

    // A client of another user is refused before anything it sends is read, even where the
    // socket's file lets it connect.
    void aClientOfAnotherUserIsRefused() {
        // Changing to another user requires root.
        if (getuid() != 0) QSKIP("needs root to connect as another user");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("rows.nxb"));
        QVERIFY(WriteFile(path, "not to be loaded\n"));
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        const QString socketPath = app::InstanceServerPath(app::ProcessGuardBaseName());
        // The folder keeps the owner's rights and gives others only search access, so the other
        // user can reach the socket by its path.
        QVERIFY(QFile::setPermissions(QFileInfo(socketPath).path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther));
        // With the socket file open to everyone, the file's permissions allow the connection, and
        // only the server's own check can refuse it.
        QCOMPARE(chmod(QFile::encodeName(socketPath).constData(), 0777), 0);

        int replyPipe[2];
        // Read without blocking: the window answers on this thread's loop.
        QCOMPARE(pipe2(replyPipe, O_NONBLOCK), 0);
        const std::string request = app::OpenRequest(path.toStdString());
        const pid_t child = fork();
        // The child leaves through _exit with SendAsNobody's status, skipping the exit handlers
        // and destructors of the forked copy.
        if (child == 0) _exit(SendAsNobody(QFile::encodeName(socketPath), request, replyPipe[1]));
        // The parent closes its write end, so read returns 0 once the child has exited and closed
        // its own end.
        close(replyPipe[1]);
        std::string reply;
        QVERIFY(fixture_->WaitFor([&] {
            char buffer[256];
            const ssize_t got = read(replyPipe[0], buffer, sizeof buffer);
            if (got > 0) reply.append(buffer, size_t(got));
            // A read on the empty pipe fails without blocking and the wait goes on. Only end of
            // file, once the child is gone, stops it.
            return got == 0;
        }));
        close(replyPipe[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // The folder's permissions are restored before the checks, so a failing check does not
        // leave them changed.
        QVERIFY(QFile::setPermissions(QFileInfo(socketPath).path(), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner));
        // Exit status 0 means every step in the child succeeded. Any other value is one of the
        // step codes in SendAsNobody.
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(reply, app::RefusalReply("not the same user"));
        // This gives the loop time to load the file, so the absence of the row is meaningful.
        QTest::qWait(200);
        QVERIFY(!HasRowWithText(frame->View(), "not to be loaded"));
    }

    void askingWithoutAFirstInstanceFails() {
        QTemporaryDir runtime;
        // An empty runtime folder holds no instance socket, so there is nothing to ask.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(!app::AskFirstInstanceToShow("korvix"));
    }

    void aSocketLeftByAnEndedInstanceIsTakenOver() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString path = app::InstanceServerPath("korvix-left");
        // An ordinary file already sits where the server's socket belongs.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QWidget window;
        // Listen must succeed even though that file exists.
        auto server = app::InstanceServer::Listen("korvix-left", window);
        QVERIFY(server != nullptr);
    }

    // With no command run: a late module's rows get their columns and the Modules panel its
    // row, an ended module leaves the panel, and a core killed and started again is found.
    void theListFollowsModulesAndARestartedCore() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        traceview::CKorvixView& view = frame->View();
        QTreeWidget& drivers = frame->Modules().DriverList();
        auto late = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{testsupport::kNxbEmitPath, "--name", "LATE"});
        // The module's line reaches the list with no command run.
        QVERIFY(late->WriteLine("first words"));
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(view, "first words"); }));
        QVERIFY(fixture_->WaitFor([&] { return drivers.topLevelItemCount() == 1; }));
        // Closing its input ends the module with status 0, and its row then leaves the Modules
        // panel.
        late->CloseStdin();
        QCOMPARE(late->Wait(), 0);
        QVERIFY(fixture_->WaitFor([&] { return drivers.topLevelItemCount() == 0; }));

        // A killed core reports 128 plus the signal number, 137 for SIGKILL.
        QCOMPARE(fixture_->core.Stop(SIGKILL), 128 + SIGKILL);
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(view, app::kLinkLostText); }));
        QVERIFY(fixture_->core.Restart());
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(view, app::kLinkBackText); }));
        testsupport::ChildProcess next({testsupport::kNxbEmitPath, "--name", "NEXT"});
        QVERIFY(next.WriteLine("after the restart"));
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(view, "after the restart"); }));
        QVERIFY(fixture_->WaitFor([&] { return drivers.topLevelItemCount() == 1; }));
        // Only the new module is listed. Neither the ended module nor the lost link leaves a row
        // behind.
        QCOMPARE(drivers.topLevelItem(0)->text(0), QStringLiteral("NEXT"));
    }

    void closingWhileModulesFloodEndsInOrder() {
        testsupport::ChildProcess demo(
            {testsupport::kNxbDemoPath, "--modules", "2", "--rate", "0", "--seconds", "30"});
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QTemporaryDir folder;
        const std::string log = folder.filePath(QStringLiteral("flood.log")).toStdString();
        // The queued answer is what the file dialog returns, so LogToFile logs into this path.
        fixture_->fileDialog.answers.push_back(log);
        frame->List().LogToFile();
        QVERIFY(fixture_->WaitFor([&] { return frame->View().Logging(); }));
        // Well into the flood, also on a slow sanitizer build.
        QVERIFY(fixture_->WaitFor([&] { return frame->View().LineCounter() > 5000; }, 60000));
        // Logging is still going on, so the log file must be open.
        QVERIFY(HoldsFileOpen(log));

        // Stopping must close the log, and the log must already hold rows.
        fixture_->Stop();
        QVERIFY(!HoldsFileOpen(log));
        QVERIFY(QFileInfo(QString::fromStdString(log)).size() > 0);
        // The monitor unregistered: the core takes the next one at once.
        platform::QueueMessageLoop loop;
        app::MonitorCalls calls(loop);
        driverlink::NtLink link;
        std::unique_ptr<app::CKorvixDoc> next;
        try {
            next = std::make_unique<app::CKorvixDoc>(loop, link, calls, calls);
            // OpenConnectionOrExit throws ProcessEnded when registration fails, as the first test
            // shows. So a failure here means the core still holds the old monitor.
            app::OpenConnectionOrExit(*next);
        } catch (const ProcessEnded&) {
            QFAIL("the core still holds the closed monitor");
        }
    }

  private:
    // This is recreated by init() and released by cleanup() for every test.
    std::unique_ptr<FrameFixture> fixture_;
};

}  // namespace mainwindowtest

// QTEST_MAIN builds the application object and runs the slots in declaration order.
QTEST_MAIN(mainwindowtest::KorvixAppTest)
#include "korvix_app_test.moc"
