// The window's platform pieces on Qt: the call queue on Qt's event loop and the settings
// file.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_settings_store.h"

namespace mainwindowtest {
namespace {

// Records the calls it takes, and on which thread.
class RecordingReceiver final {
  public:
    // Returns a call that records the message on whichever thread runs it. The call captures this,
    // so the receiver must outlive every loop that may still run it.
    platform::MessageLoop::Call Call(uint32_t message) {
        return [this, message] { Record(message); };
    }
    // The lock keeps posts from several threads and reads from the test thread apart. Messages and
    // threads grow together, so entry i of threads is the thread that ran message i.
    void Record(uint32_t message) {
        std::lock_guard lock(mutex);
        messages.push_back(message);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy made under the lock, so the caller can iterate over it while further calls
    // still arrive.
    std::vector<uint32_t> Messages() {
        std::lock_guard lock(mutex);
        return messages;
    }

    std::mutex mutex;
    std::vector<uint32_t> messages;
    // Tests read this vector without the lock, and only once every expected call has been
    // recorded.
    std::vector<std::thread::id> threads;
};

// Checks the condition and, between checks, runs the event loop for up to 10 ms so that calls
// posted to the loop get handled. Returns false once 10 seconds pass without the condition
// holding.
bool WaitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

class QtPlatformTest : public QObject {
    Q_OBJECT

  private slots:
    // Posting queues only: nothing runs until processEvents. One round then delivers all three
    // calls in post order, so first records 1 then 3 and second records 2.
    void postedCallsArriveInOrderAfterTheCurrentHandler() {
        platform::QtMessageLoop loop;
        RecordingReceiver first, second;
        loop.Post(first.Call(1));
        loop.Post(second.Call(2));
        loop.Post(first.Call(3));
        QVERIFY(first.Messages().empty());  // not before the loop runs
        QCoreApplication::processEvents();
        QCOMPARE(first.Messages(), (std::vector<uint32_t>{1, 3}));
        QCOMPARE(second.Messages(), (std::vector<uint32_t>{2}));
    }

    // Message t*500+i encodes poster t and its index i, so message/500 gives the poster back; for
    // example, 1234 comes from thread 2, index 234. Only each poster's own numbers must rise, and
    // the threads may interleave. Every call must run on the test thread, which owns the loop.
    void postsFromManyThreadsKeepEachThreadsOrderOnTheLoopsThread() {
        platform::QtMessageLoop loop;
        RecordingReceiver receiver;
        constexpr int kThreads = 4;
        constexpr uint32_t kEach = 500;
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                for (uint32_t i = 0; i < kEach; ++i) loop.Post(receiver.Call(t * kEach + i));
            });
        for (auto& poster : posters) poster.join();
        // The posters are joined before this point, so all 2000 calls are already queued and
        // WaitFor only has to drain them.
        QVERIFY(WaitFor([&] { return receiver.Messages().size() == kThreads * kEach; }));
        std::vector<uint32_t> last(kThreads, 0);
        std::vector<bool> seen(kThreads, false);
        for (uint32_t message : receiver.Messages()) {
            const uint32_t thread = message / kEach;
            QVERIFY(!seen[thread] || message > last[thread]);
            seen[thread] = true;
            last[thread] = message;
        }
        for (std::thread::id id : receiver.threads) QCOMPARE(id, std::this_thread::get_id());
    }

    // On the loop's own thread, Send runs the call immediately instead of queuing it, so it
    // overtakes the call posted earlier.
    void sendOnTheLoopsThreadRunsAtOnce() {
        platform::QtMessageLoop loop;
        RecordingReceiver receiver;
        loop.Post(receiver.Call(1));
        loop.Send(receiver.Call(2));
        // Handled directly, before the message posted earlier.
        QCOMPARE(receiver.Messages(), (std::vector<uint32_t>{2}));
        QCoreApplication::processEvents();
        QCOMPARE(receiver.Messages(), (std::vector<uint32_t>{2, 1}));
    }

    // The 50 ms sleep processes no events, so a Send from another thread must still be blocked
    // afterwards. Only when WaitFor runs the loop does the call execute, on the test thread, and
    // release the sender.
    void sendFromAnotherThreadWaitsUntilTheLoopHandledIt() {
        platform::QtMessageLoop loop;
        RecordingReceiver receiver;
        std::atomic<bool> returned{false};
        std::thread sender([&] {
            loop.Send(receiver.Call(7));
            returned = true;
        });
        QTest::qSleep(50);
        QVERIFY(!returned.load());  // the loop has not run yet
        QVERIFY(WaitFor([&] { return returned.load(); }));
        sender.join();
        QCOMPARE(receiver.Messages(), std::vector<uint32_t>{7});
        QCOMPARE(receiver.threads.front(), std::this_thread::get_id());
    }

    // Destroying a loop while a Send waits must release the sender without running its call. A
    // loop created afterwards must still serve a new Send normally.
    void aLoopThatGoesReleasesItsWaitingSenders() {
        auto loop = std::make_unique<platform::QtMessageLoop>();
        platform::QtMessageLoop* going = loop.get();
        RecordingReceiver receiver;
        std::atomic<bool> queued{false}, late{false};
        std::thread sender([&] {
            going->Send(receiver.Call(1));
            queued = true;
        });
        QTest::qSleep(200);  // the sender waits by now
        loop.reset();        // the call never ran
        sender.join();
        QVERIFY(queued.load());
        QVERIFY(receiver.Messages().empty());

        platform::QtMessageLoop second;
        std::thread lateSender([&] {
            second.Send(receiver.Call(2));
            late = true;
        });
        QVERIFY(WaitFor([&] { return late.load(); }));
        lateSender.join();
        QCOMPARE(receiver.Messages(), std::vector<uint32_t>{2});
    }

    // Writes an int, a string with a comma, quotes and a non-ASCII letter, and three raw bytes
    // including a zero, then syncs and drops the store. The raw file must show INI sections and
    // the plain number. A fresh store must read every value back, and missing keys or groups must
    // give the default. Reading MainLeft as the string "-12" shows that ints are stored as text.
    void settingsLiveInTervKorvixConfUnderTheConfigHome() {
        QTemporaryDir home;
        // This variable decides where the store puts Terv/Korvix.conf, as FileName then confirms.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        {
            platform::QtSettingsStore store;
            QCOMPARE(store.FileName(), home.path() + "/Terv/Korvix.conf");
            QVERIFY(store.WriteProfileInt("Terv", "MainLeft", -12));
            QVERIFY(store.WriteProfileString("Terv", "FontFaceName", "Sans, Bold \"x\" ü"));
            QVERIFY(store.WriteProfileBinary("Korvix", "State", QByteArray("\0\1\2", 3)));
            QVERIFY(store.Sync());
        }
        QFile file(home.path() + "/Terv/Korvix.conf");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("[Terv]\n"));
        QVERIFY(text.contains("MainLeft=-12\n"));
        QVERIFY(text.contains("[Korvix]\n"));

        platform::QtSettingsStore store;
        QCOMPARE(store.GetProfileInt("Terv", "MainLeft", 0), -12);
        QCOMPARE(store.GetProfileString("Terv", "MainLeft", ""), std::string("-12"));
        QCOMPARE(store.GetProfileString("Terv", "FontFaceName", ""),
                 std::string("Sans, Bold \"x\" ü"));
        QCOMPARE(store.GetProfileBinary("Korvix", "State"), QByteArray("\0\1\2", 3));
        QCOMPARE(store.GetProfileInt("Terv", "Missing", 77), 77);
        QCOMPARE(store.GetProfileString("Other", "MainLeft", "none"), std::string("none"));
    }

    // Only a whole decimal that fits in an int is read as a number. Values beyond int, words, a
    // trailing unit, empty text, lists and fractions all give the default 9.
    void integersThatAreNoNumbersReadAsTheDefault_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("42") << 42;
        QTest::newRow("negative") << QByteArray("-42") << -42;
        QTest::newRow("int's lowest") << QByteArray("-2147483648") << INT_MIN;
        QTest::newRow("beyond int") << QByteArray("2147483648") << 9;
        QTest::newRow("word") << QByteArray("many") << 9;
        QTest::newRow("trailing word") << QByteArray("12px") << 9;
        QTest::newRow("empty") << QByteArray("") << 9;
        QTest::newRow("list") << QByteArray("1, 2") << 9;
        QTest::newRow("fraction") << QByteArray("1.5") << 9;
    }
    void integersThatAreNoNumbersReadAsTheDefault() {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // The file is written by hand so that the store reads exactly the text given in the row.
        QDir().mkpath(home.path() + "/Terv");
        QFile file(home.path() + "/Terv/Korvix.conf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Terv]\nValue=" + stored + "\n");
        file.close();
        platform::QtSettingsStore store;
        QCOMPARE(store.GetProfileInt("Terv", "Value", 9), expected);
    }

    // A folder sitting where the file belongs makes the write fail. The write call itself is not
    // checked: the failure must show up as Sync returning false.
    void aFileThatCannotBeWrittenIsReported() {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        // A folder where the file would go.
        QVERIFY(QDir().mkpath(home.path() + "/Terv/Korvix.conf"));
        platform::QtSettingsStore store;
        store.WriteProfileInt("Terv", "MainStyle", 1);
        QVERIFY(!store.Sync());
    }
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::QtPlatformTest)
#include "qt_platform_test.moc"
