// TraceListModel under QAbstractItemModelTester while trace blocks arrive at the caps 0, 3 and
// 99999: blocks handed to the view directly, and blocks a real nxbcored delivers from real
// nxb-emit and nxb-demo modules through the driver link. Any insert or remove notice out of
// step with the row count fails the tester. Then the row colours and the highlight rule.
#include "traceview/gui/trace_list_model.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <regex>

#include "driverlink/nt_link.h"
#include "driverlink/protocol.h"
#include "driverlink/trace_block_courier.h"
#include "list_test_support.h"
#include "nxb_fixture.h"
#include "platform/queue_message_loop.h"

namespace traceview::testing {
namespace {

// Shared bound for the emitter's and demo's exits, the demo's output and the wait for lines to
// arrive; a run that works finishes well within it.
constexpr auto kPatience = std::chrono::seconds(60);  // only ever reached by a fault

// Hands the courier's blocks to the view under test.
class ViewTarget final : public driverlink::TraceBlockTarget {
  public:
    // Passes each block the courier hands on straight to the view, which must already be set.
    void TakeTraceBlock(char* block) override { view->AppendTraceBlock(block); }
    // Stays null until rowsFromARealCore sets it, which it does before the courier is released and
    // the link opened.
    CKorvixView* view = nullptr;
};

std::vector<std::string> DriverLines(int first, int count) {
    std::vector<std::string> lines;
    for (int index = first; index < first + count; ++index) {
        lines.push_back("DRV 12:00:00,000 line " + std::to_string(index));
    }
    return lines;
}

// Waits until the model has published what is pending and compares every row of the model
// with the view.
void ExpectModelShowsView(TraceListModel& model, const CKorvixView& view) {
    // The model's row count only matches the view once nothing is pending, so this spins the event
    // loop until the publication is done.
    QTRY_VERIFY(!model.PublicationPending());
    QCOMPARE(model.rowCount(), int(view.RowCount()));
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            // The lines fed here are ASCII, so decoding the view's bytes as UTF-8 gives the same
            // text the model shows.
            QString expected = QString::fromStdString(std::string(view.Row(row).Text(column)));
            QCOMPARE(model.data(model.index(row, column)).toString(), expected);
        }
    }
}

}  // namespace

class TraceListModelTest : public QObject {
    Q_OBJECT

  private slots:
    // Cap 0 is the edge where no trace rows may stay, 3 forces drops on nearly every block, and
    // 99999 is never reached.
    void blocksAtEachCap_data() {
        QTest::addColumn<int>("cap");
        QTest::newRow("cap 0") << 0;
        QTest::newRow("cap 3") << 3;
        QTest::newRow("cap 99999") << 99999;
    }

    // Blocks of 0 to 6 lines, own lines, clears and cap changes, with the event loop turning
    // now and then in between, sometimes until the publication, and sometimes not for many
    // blocks.
    void blocksAtEachCap() {
        QFETCH(int, cap);
        ListSetup setup;
        CKorvixView& view = setup.view;
        view.OnInitialUpdate();
        TraceListModel model(view);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.SetMaxLines(cap);
        // Keeps line numbers running across blocks, so every row's text is distinct and a
        // misplaced row shows in the comparison.
        int next = 0;
        for (int step = 0; step < 400; ++step) {
            // step % 7 cycles block sizes 0 to 6, so step 0 and every seventh step feed an empty
            // block.
            FeedBlock(view, DriverLines(next, step % 7));
            next += step % 7;
            if (step % 5 == 0) view.AppendOwnLine("own line " + std::to_string(step));
            // Clears at steps 0, 97, 194, 291 and 388, sometimes with a publication still pending.
            if (step % 97 == 0) view.ClearDebug();
            // Halves the cap every 50 steps (99999 to 49999, 3 to 1) and restores it 25 steps
            // later; cap 0 goes to 2 because half of 0 would change nothing.
            if (step % 50 == 0) view.SetMaxLines(cap == 0 ? 2 : cap / 2);
            if (step % 50 == 25) view.SetMaxLines(cap);
            // A bare turn of the loop, which may publish, without waiting for the interval.
            if (step % 3 == 0) QCoreApplication::processEvents();
            // At steps 1, 9, 17 and so on, waits until the model has caught up.
            if (step % 8 == 1) QTRY_VERIFY(!model.PublicationPending());
            // Every 40 steps, waits past the publication interval so the timed publication gets
            // its turn.
            if (step % 40 == 0) QTest::qWait(TraceListModel::kPublishInterval + 10);
            if (step % 61 == 0) ExpectModelShowsView(model, view);
            // A failed check inside ExpectModelShowsView or one reported by the tester does not
            // leave this function, so the loop stops here.
            if (QTest::currentTestFailed()) return;
        }
        // Waits for the last publication, which may still be pending after the loop.
        QTRY_COMPARE(model.rowCount(), int(view.RowCount()));
        ExpectModelShowsView(model, view);
    }

    // A flood of blocks costs Qt one insertion for each publication, not one per block.
    void blocksArePublishedTogether() {
        ListSetup setup;
        setup.view.OnInitialUpdate();
        TraceListModel model(setup.view);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy scrolls(&model, &TraceListModel::scrollToEndRequested);
        // All 1500 lines go in without the event loop turning, so nothing can be published yet.
        for (int block = 0; block < 500; ++block) FeedBlock(setup.view, DriverLines(block, 3));
        QCOMPARE(inserted.count(), 0);
        // Once the loop turns, the whole flood arrives as one insertion.
        QTRY_COMPARE(inserted.count(), 1);
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(model.rowCount(), int(setup.view.RowCount()));
    }

    // A change to a quiet list, such as a command's own line, reaches Qt when the event loop
    // next turns, without anyone asking the model to publish it.
    void aQuietListShowsAChangeOnTheNextTurn() {
        // No initial update here, so the view holds no report rows and the own line is its only
        // row.
        ListSetup setup;
        TraceListModel model(setup.view);
        QSignalSpy scrolls(&model, &TraceListModel::scrollToEndRequested);
        setup.view.AppendOwnLine("own line");
        // The view already has the row, but the model has not taken it yet.
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.PublicationPending());
        // A single turn is enough; the publication interval is not awaited.
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(model.data(model.index(0, kColumnText)).toString(), QString("own line"));
    }

    // Runs with the same three caps as blocksAtEachCap.
    void rowsFromARealCore_data() { blocksAtEachCap_data(); }

    void rowsFromARealCore() {
        QFETCH(int, cap);
        testsupport::NxbCore core;
        // A core that fails to start ends the test with its error text.
        QVERIFY2(core.Ok(), core.Error().c_str());
        platform::QueueMessageLoop loop;
        ViewTarget target;
        driverlink::TraceBlockCourier courier(loop, target);
        ListSetup setup(courier.ViewReady());
        CKorvixView& view = setup.view;
        target.view = &view;
        driverlink::NtLink link;
        courier.Release();
        // Open returns 0 on success; the lambda passes each block from the link to the courier.
        QCOMPARE(link.Open([&](char* block) { courier.Deliver(block); }), 0);
        view.OnInitialUpdate();
        TraceListModel model(view);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.SetMaxLines(cap);
        // Lines counted before this point, including the report, are left out of the expected
        // total.
        int64_t firstNumber = view.LineCounter();

        const int emitLines = 3000;
        testsupport::ChildProcess emitter(
            {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "GEN:general"});
        testsupport::ChildProcess demo(
            {testsupport::kNxbDemoPath, "--modules", "2", "--rate", "20000", "--seconds", "1"});
        QVERIFY(emitter.Started() && demo.Started());
        for (int index = 0; index < emitLines; ++index) {
            QVERIFY(emitter.WriteLine("line " + std::to_string(index)));
        }
        // Closing stdin ends the emitter's input, so it can exit with code 0.
        emitter.CloseStdin();
        QCOMPARE(emitter.Wait(kPatience), 0);
        // The demo tells how many lines each of its modules traced: "<name> traced <n> lines".
        std::string demoOutput = demo.ReadAll(kPatience);
        QCOMPARE(demo.Wait(kPatience), 0);
        int64_t demoLines = 0;
        // For output lines "a traced 12000 lines" and "b traced 11000 lines", the sum below gives
        // demoLines 23000.
        std::regex traced("traced ([0-9]+) lines");
        for (auto match = std::sregex_iterator(demoOutput.begin(), demoOutput.end(), traced);
             match != std::sregex_iterator(); ++match) {
            demoLines += std::stoll((*match)[1]);
        }
        // Without this, output that matched nothing would let the test pass with no demo lines at
        // all.
        QVERIFY(demoLines > 0);

        auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The line counter counts every line, including those the cap later removes, so it can
        // reach the total even at cap 0.
        while (view.LineCounter() < firstNumber + emitLines + demoLines) {
            QVERIFY2(std::chrono::steady_clock::now() < deadline,
                     qPrintable(QString("%1 of %2 lines arrived")
                                    .arg(view.LineCounter() - firstNumber)
                                    .arg(emitLines + demoLines)));
            // Runs the queued block deliveries for up to 5 ms, then lets the model publish, so the
            // tester checks its notices while rows keep arriving.
            loop.WaitAndRun(std::chrono::milliseconds(5));
            QCoreApplication::processEvents();
            // The tester reports failures without leaving this function, so the loop checks for
            // them here.
            if (QTest::currentTestFailed()) break;
        }
        // The courier is held and the link closed before the loop runs its remaining work, so the
        // count checked below is final.
        courier.Hold();
        link.Close();
        loop.RunPending();
        QCOMPARE(view.LineCounter(), firstNumber + emitLines + demoLines);
        // With cap 3 at most four rows remain; with cap 0, one.
        QVERIFY(view.RowCount() <= size_t(cap) + 1);
        QTRY_COMPARE(model.rowCount(), int(view.RowCount()));
        ExpectModelShowsView(model, view);
    }

    void colours_data() {
        QTest::addColumn<bool>("ownRow");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ruleOn");
        QTest::addColumn<int>("ruleColumn");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QColor>("foreground");  // invalid: the list's own
        QTest::addColumn<QColor>("background");

        const QColor own(QColor(128, 128, 128));
        const QColor white(Qt::white);
        const QColor yellow(Qt::yellow);
        const QColor none;
        const QString trace = "DRV 12:00:01,500 started";
        QTest::newRow("trace row") << false << trace << false << 0 << "" << none << none;
        QTest::newRow("own row") << true << "hello" << false << 0 << "" << own << white;
        QTest::newRow("own row naming a driver")
            << true << trace << false << 0 << "" << own << white;
        // "START" finds "started", so the text match ignores case.
        QTest::newRow("trace row, text matches")
            << false << trace << true << int(kHighlightText) << "START" << none << yellow;
        // "dr" finds the module DRV in the same way.
        QTest::newRow("trace row, module matches")
            << false << trace << true << int(kHighlightModule) << "dr" << none << yellow;
        // The rule looks only at its own column, and the module DRV does not contain "started".
        QTest::newRow("trace row, other column")
            << false << trace << true << int(kHighlightModule) << "started" << none << none;
        QTest::newRow("trace row, rule off")
            << false << trace << false << int(kHighlightText) << "started" << none << none;
        // A highlight changes the background of an own row but leaves its text grey.
        QTest::newRow("own row, text matches, stays grey")
            << true << "Logging stopped" << true << int(kHighlightText) << "logg" << own << yellow;
        // Own rows carry the module Korvix, which "KORVIX" matches without regard to case.
        QTest::newRow("own row, module Korvix matches")
            << true << "x" << true << int(kHighlightModule) << "KORVIX" << own << yellow;
        QTest::newRow("empty pattern marks nothing")
            << false << trace << true << int(kHighlightText) << "" << none << none;
    }

    void colours() {
        QFETCH(bool, ownRow);
        QFETCH(QString, line);
        QFETCH(bool, ruleOn);
        QFETCH(int, ruleColumn);
        QFETCH(QString, pattern);
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        ListSetup setup;
        TraceListModel model(setup.view);
        if (ownRow) {
            setup.view.AppendOwnLine(line.toStdString());
        } else {
            FeedBlock(setup.view, {line.toStdString()});
        }
        // The row is published before the spy starts, so dataChanged from that publication is not
        // counted.
        QTRY_VERIFY(!model.PublicationPending());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        setup.view.SetHighlight({ruleOn, ruleColumn, pattern.toStdString()});
        // The rule change gives exactly one dataChanged.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.rowCount(), 1);
        for (int column = 0; column < kColumnCount; ++column) {
            QVariant text = model.data(model.index(0, column), Qt::ForegroundRole);
            QVariant fill = model.data(model.index(0, column), Qt::BackgroundRole);
            // A missing brush becomes an invalid colour, which equals the "none" column value.
            QCOMPARE(text.isValid() ? text.value<QBrush>().color() : QColor(), foreground);
            QCOMPARE(fill.isValid() ? fill.value<QBrush>().color() : QColor(), background);
        }
    }

    // Cell bytes that are no UTF-8 are shown as Windows-1252.
    void textsShownAsUtf8ElseWindows1252() {
        ListSetup setup;
        TraceListModel model(setup.view);
        // The first line is not valid UTF-8 and the second is, so the two take different decodings
        // to reach the expected text.
        FeedBlock(setup.view,
                  {"DRV 12:00:00,000 M\xFCller \x80", "DRV 12:00:00,000 M\xC3\xBCller"});
        QTRY_VERIFY(!model.PublicationPending());
        QCOMPARE(model.data(model.index(0, kColumnText)).toString(), QString("Müller €"));
        QCOMPARE(model.data(model.index(1, kColumnText)).toString(), QString("Müller"));
        QCOMPARE(model.headerData(kColumnModule, Qt::Horizontal).toString(), QString("Module"));
    }
};

}  // namespace traceview::testing

// Creates the application and runs each private slot, feeding the _data rows to the matching test.
QTEST_MAIN(traceview::testing::TraceListModelTest)
#include "trace_list_model_test.moc"
