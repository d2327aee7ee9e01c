// The filter bar and Pause in the real monitor with real modules: View, Filter opens the bar
// whose module menu lists the registry's modules; the list's context menu narrows to a module
// or hides it; the status bar counts the rows shown and, while paused, the new rows; a bad
// regular expression is named and changes nothing.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "frame_fixture.h"
#include "list_test_support.h"
#include "mainwindow/gui/frame_status_bar.h"
#include "traceview/gui/filter_bar.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// Collects the menu's action texts in menu order, skipping separators, so that position checks
// such as the last two items count only real entries.
QStringList ItemTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

// Returns the first action whose text equals title exactly, or null when none does. Any
// accelerator ampersand would have to be part of title.
QAction* ItemTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

// The rows of the list model with this module.
int ModelRowsOf(traceview::TraceListWidget& list, const QString& module) {
    // Each row adds its comparison's bool, where true counts 1 and false 0. Only rows in the
    // list's model are counted, so after OTHER is hidden this gives 0 for OTHER even though the
    // view still holds its rows.
    int rows = 0;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        rows += list.model()->index(row, traceview::kColumnModule).data().toString() == module;
    return rows;
}

// Row index in the list's model of the first row whose module column equals module, or -1 when the
// model has none.
int FirstModelRowOf(traceview::TraceListWidget& list, const QString& module) {
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        if (list.model()->index(row, traceview::kColumnModule).data().toString() == module)
            return row;
    }
    return -1;
}

}  // namespace

// Each test function gets a fresh fixture and two emitting child modules, EMIT and OTHER. It also
// gets a started window whose list already holds their 3 and 2 rows.
class FrameFilterPauseTest : public QObject {
    Q_OBJECT

  private slots:
    // The fixture must be ready before anything starts. Problem() is empty only when the core is
    // up and the settings folder exists.
    void init() {
        fixture_ = std::make_unique<FrameFixture>();
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
        emit_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "C1:first"});
        other_ = std::make_unique<testsupport::ChildProcess>(std::vector<std::string>{
            testsupport::kNxbEmitPath, "--name", "OTHER", "--category", "C1:first"});
        // Both children are checked together. A failure stops init before the monitor is started.
        QVERIFY(emit_->Started() && other_->Started());
        frame_ = fixture_->Start();
        QVERIFY(frame_ != nullptr);
        WriteLines(*emit_, "emit", 3);
        WriteLines(*other_, "other", 2);
        // Polls the event loop, by default for up to 30 s, until all five rows are in the list's
        // model. Every test starts from that state.
        QVERIFY(FrameFixture::WaitFor([this] {
            return ModelRowsOf(frame_->List(), "EMIT") == 3 &&
                   ModelRowsOf(frame_->List(), "OTHER") == 2;
        }));
    }
    // The child modules end first, then the fixture, which ends the monitor and its core.
    void cleanup() {
        emit_.reset();
        other_.reset();
        fixture_.reset();
    }

    void filterBarListsTheRegisteredModules() {
        // The bar starts hidden. Triggering the checkable View item shows it and checks the item.
        QVERIFY(frame_->FilterBar().isHidden());
        frame_->Actions().filter->trigger();
        QVERIFY(!frame_->FilterBar().isHidden());
        QVERIFY(frame_->Actions().filter->isChecked());
        const QStringList items = ItemTexts(frame_->FilterBar().ModuleMenu());
        QVERIFY2(items.contains("EMIT") && items.contains("OTHER"), qPrintable(items.join(',')));
        // mid(size - 2) takes exactly the last two texts. For example, four items give mid(2), the
        // two fixed entries after the module names.
        QCOMPARE(items.mid(items.size() - 2), (QStringList{"Other modules", "Own rows (Korvix)"}));
        // Nothing narrowed yet: no count in the status bar.
        QVERIFY(frame_->StatusBar().ShownPane().isHidden());

        // Triggering OTHER's item removes OTHER's rows from the list. QTRY_COMPARE retries because
        // the list may change only after trigger() returns.
        ItemTitled(frame_->FilterBar().ModuleMenu(), "OTHER")->trigger();
        QTRY_COMPARE(ModelRowsOf(frame_->List(), "OTHER"), 0);
        QCOMPARE(ModelRowsOf(frame_->List(), "EMIT"), 3);
        // With 3 of the view's rows left, the status bar must now show a count.
        ExpectShownCount();
    }

    // One row per context-menu item, each with the EMIT and OTHER counts expected after it is used
    // on an EMIT row. "Show only" keeps 3 and 0; "Hide" leaves 0 and 2.
    void contextMenuNarrowsToAModuleOrHidesIt_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("emitRows");
        QTest::addColumn<int>("otherRows");
        QTest::newRow("Show only this module") << "Show only this module" << 3 << 0;
        QTest::newRow("Hide this module") << "Hide this module" << 0 << 2;
    }
    void contextMenuNarrowsToAModuleOrHidesIt() {
        QFETCH(QString, item);
        QFETCH(int, emitRows);
        QFETCH(int, otherRows);
        traceview::TraceListWidget& list = frame_->List();
        // The menu opens at the centre of the first EMIT row, so its items act on module EMIT.
        const int row = FirstModelRowOf(list, "EMIT");
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        QPointer<QMenu> menu = list.OpenRowMenu(at);
        QAction* action = ItemTitled(*menu, item);
        QVERIFY(action != nullptr && action->isEnabled());
        // The popup is closed before the action is triggered, so the action runs with no menu
        // open.
        menu->close();
        action->trigger();
        // Using a row menu item also opens the filter bar.
        QVERIFY(!frame_->FilterBar().isHidden());
        QTRY_COMPARE(ModelRowsOf(list, "EMIT"), emitRows);
        QCOMPARE(ModelRowsOf(list, "OTHER"), otherRows);
        if (emitRows > 0) QCOMPARE(list.model()->rowCount(), emitRows);  // no own rows either
        ExpectShownCount();

        // Closing the bar shows every row again; the view lost none meanwhile.
        frame_->Actions().filter->trigger();
        QVERIFY(frame_->FilterBar().isHidden());
        QVERIFY(!frame_->Actions().filter->isChecked());
        // The cast gives both sides one type, which QCOMPARE needs. The model grows back to every
        // row the view holds.
        QTRY_COMPARE(list.model()->rowCount(), int(frame_->View().RowCount()));
        QVERIFY(frame_->StatusBar().ShownPane().isHidden());
    }

    // Include and exclude texts, typed; a broken regular expression is named and the filter
    // before it stays.
    void textsNarrowAndBadExpressionsAreNamed() {
        traceview::FilterBar& bar = frame_->FilterBar();
        traceview::TraceListWidget& list = frame_->List();
        frame_->Actions().filter->trigger();
        // "emit line" matches the three EMIT texts and neither OTHER text, which leaves 3 rows.
        QTest::keyClicks(&bar.IncludeEdit(), "emit line");
        QTRY_COMPARE(list.model()->rowCount(), 3);
        QTest::keyClicks(&bar.ExcludeEdit(), "line 1");
        QTRY_COMPARE(list.model()->rowCount(), 2);
        ExpectShownCount();

        // With the box checked, "line [" has an unclosed bracket. Apply names the exclude field in
        // ErrorText and the earlier filter with its 2 rows stays.
        bar.RegularExpressionBox().setChecked(true);
        bar.ExcludeEdit().setText("line [");
        bar.Apply();
        QVERIFY2(bar.ErrorText().contains("exclude"), qPrintable(bar.ErrorText()));
        QCOMPARE(list.model()->rowCount(), 2);
        bar.ExcludeEdit().setText("line [12]$");
        bar.Apply();
        QVERIFY(bar.ErrorText().isEmpty());
        QTRY_COMPARE(list.model()->rowCount(), 1);
        QCOMPARE(list.model()->index(0, traceview::kColumnText).data().toString(),
                 QStringLiteral("emit line 0"));
    }

    // Paused: new rows are counted in the status bar, the list stays; resumed, they show.
    void pauseCountsNewRowsUntilResumed() {
        traceview::TraceListWidget& list = frame_->List();
        mainwindow::FrameStatusBar& status = frame_->StatusBar();
        // Whatever the list shows before pausing, including any rows that are neither EMIT's nor
        // OTHER's.
        const int rowsBefore = list.model()->rowCount();
        // Pause is a checkable action: it sets the list's paused state and shows the pause pane
        // with its count starting at 0.
        frame_->Actions().pause->trigger();
        QVERIFY(list.Paused());
        QVERIFY(frame_->Actions().pause->isChecked());
        QVERIFY(!status.PausePane().isHidden());
        QCOMPARE(status.PausePane().text(), QStringLiteral("Paused: 0 new rows"));
        WriteLines(*emit_, "later", 4);
        QTRY_COMPARE(status.PausePane().text(), QStringLiteral("Paused: 4 new rows"));
        QCOMPARE(list.model()->rowCount(), rowsBefore);

        // On resume the held rows are in the model as soon as trigger() returns, so plain QCOMPARE
        // is used. EMIT then has 3 + 4 = 7 rows.
        frame_->Actions().pause->trigger();
        QVERIFY(!list.Paused());
        QVERIFY(!frame_->Actions().pause->isChecked());
        QVERIFY(status.PausePane().isHidden());
        QCOMPARE(list.model()->rowCount(), rowsBefore + 4);
        QCOMPARE(ModelRowsOf(list, "EMIT"), 7);
    }

  private:
    // A failed QVERIFY in this helper returns only from WriteLines. The failure is still recorded
    // for the running test.
    static void WriteLines(testsupport::ChildProcess& module, const char* prefix, int count) {
        for (int line = 0; line < count; ++line)
            QVERIFY(module.WriteLine(std::string(prefix) + " line " + std::to_string(line)));
    }

    // The status bar's count matches the list and the view.
    void ExpectShownCount() {
        // The text pairs the list model's row count with the view's total. For example, 2 rows
        // shown of 5 reads "2 of 5 rows shown". The comparison is retried, and the pane must also
        // be visible.
        const QLabel& pane = frame_->StatusBar().ShownPane();
        QTRY_COMPARE(pane.text(), QStringLiteral("%1 of %2 rows shown")
                                      .arg(frame_->List().model()->rowCount())
                                      .arg(frame_->View().RowCount()));
        QVERIFY(!pane.isHidden());
    }

    std::unique_ptr<FrameFixture> fixture_;
    std::unique_ptr<testsupport::ChildProcess> emit_;
    std::unique_ptr<testsupport::ChildProcess> other_;
    // Points into the fixture's app. It is valid only until cleanup resets the fixture, and init
    // sets it again.
    mainwindow::CMainFrame* frame_ = nullptr;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::FrameFilterPauseTest)
#include "frame_filter_pause_test.moc"
