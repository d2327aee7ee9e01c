// KorvixApp's start-up and close with a real core: the core missing, a file named on the
// command line, a second start bringing the first window forward, and a close while modules
// flood the list.
#include <sys/stat.h>

#include <QFile>
#include <QLocalServer>
#include <QMessageBox>
#include <QtTest>
#include <filesystem>
#include <thread>

#include "app/gui/instance_server.h"
#include "app/korvix_doc.h"
#include "app/monitor_calls.h"
#include "app/single_instance_guard.h"
#include "frame_fixture.h"
#include "list_test_support.h"
#include "platform/queue_message_loop.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// Whether this process holds a descriptor open on path.
bool HoldsFileOpen(const std::string& path) {
    const std::string wanted = std::filesystem::weakly_canonical(path).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == wanted) return true;
    }
    return false;
}

bool HasRowWithText(traceview::CKorvixView& view, std::string_view text) {
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText) == text) return true;
    return false;
}

}  // namespace

class KorvixAppTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fixture_ = std::make_unique<FrameFixture>();
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
    }
    void cleanup() { fixture_.reset(); }

    void noCoreShowsTheBoxAndEndsWithMinusOneBeforeAnyWindow() {
        QCOMPARE(fixture_->core.Stop(), 0);
        QString caption, text;
        bool windowBeforeBox = true;
        traceview::testing::WhenModalShown([&](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box != nullptr);
            caption = box->windowTitle();
            text = box->text();
            windowBeforeBox = false;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<mainwindow::CMainFrame*>(widget)) windowBeforeBox = true;
            box->accept();
        });
        int code = 0;
        try {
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
        file.write("   7\t12:00:00,000\tDRV\tfirst loaded\r\n   8\t\t\tsecond loaded\r\n");
        file.close();

        mainwindow::CMainFrame* frame = fixture_->Start(path.toStdString());
        QVERIFY(frame != nullptr);
        QVERIFY(fixture_->WaitFor([&] { return HasRowWithText(frame->View(), "second loaded"); }));
        QVERIFY(HasRowWithText(frame->View(), "first loaded"));
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix - saved rows.nxb"));
        // The named file answered that one Open only: the next asks the user.
        QVERIFY(fixture_->fileDialog.uses.empty());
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
        if (!name.startsWith('/')) {
            path = folder.filePath(name).toStdString();
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        }
        mainwindow::CMainFrame* frame = fixture_->Start(path);
        QVERIFY(frame != nullptr);
        QVERIFY(fixture_->WaitFor([&] {
            return HasRowWithText(frame->View(), "The file " + path + " could not be read !");
        }));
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
        if (maximized) frame->showMaximized();
        frame->showMinimized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMinimized(); }));

        // The asking side blocks, as a second process would: run it beside the loop.
        bool asked = false;
        std::thread second(
            [&] { asked = app::AskFirstInstanceToShow(app::ProcessGuardBaseName()); });
        QVERIFY(fixture_->WaitFor([&] { return !frame->isMinimized(); }));
        second.join();
        QVERIFY(asked);
        QCOMPARE(frame->isMaximized(), maximized);
        QVERIFY(frame->isVisible());
    }

    void askingWithoutAFirstInstanceFails() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QVERIFY(!app::AskFirstInstanceToShow("korvix"));
    }

    void aSocketLeftByAnEndedInstanceIsTakenOver() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString path = app::InstanceServerPath("korvix-left");
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QWidget window;
        auto server = app::InstanceServer::Listen("korvix-left", window);
        QVERIFY(server != nullptr);
    }

    void closingWhileModulesFloodEndsInOrder() {
        testsupport::ChildProcess demo(
            {testsupport::kNxbDemoPath, "--modules", "2", "--rate", "0", "--seconds", "30"});
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QTemporaryDir folder;
        const std::string log = folder.filePath(QStringLiteral("flood.log")).toStdString();
        fixture_->fileDialog.answers.push_back(log);
        frame->List().LogToFile();
        QVERIFY(fixture_->WaitFor([&] { return frame->View().Logging(); }));
        // Well into the flood, also on a slow sanitizer build.
        QVERIFY(fixture_->WaitFor([&] { return frame->View().LineCounter() > 5000; }, 60000));
        QVERIFY(HoldsFileOpen(log));

        fixture_->Stop();
        QVERIFY(!HoldsFileOpen(log));
        QVERIFY(QFileInfo(QString::fromStdString(log)).size() > 0);
        // The monitor unregistered: the core takes the next one at once.
        platform::QueueMessageLoop loop;
        app::MonitorCalls calls(loop);
        std::unique_ptr<app::CKorvixDoc> next;
        try {
            next = std::make_unique<app::CKorvixDoc>(loop, calls, calls);
            app::OpenConnectionOrExit(*next);
        } catch (const ProcessEnded&) {
            QFAIL("the core still holds the closed monitor");
        }
    }

  private:
    std::unique_ptr<FrameFixture> fixture_;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::KorvixAppTest)
#include "korvix_app_test.moc"
