// Pictures of the main window for a person to look at: the window with rows of each kind,
// each menu open over it, the font dialog, the Input panel with a history, and the window with
// both panels docked at the left, one docked at the top and one floating, saved as PNG files
// into the folder KORVIX_SCREENSHOT_DIR names. Without that folder the test is skipped.
#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "commands/gui/modules_panel.h"
#include "frame_fixture.h"
#include "list_test_support.h"
#include "mainwindow/gui/input_panel.h"
#include "mainwindow/gui/sizing_control_bar.h"
#include "silent_reports.h"
#include "traceview/gui/filter_bar.h"
#include "traceview/gui/find_bar.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// Builds the path as the screenshot folder, a slash, the name and ".png". A failed save records a
// test failure whose message is that path.
void Save(const QImage& image, const QString& name) {
    const QString path = traceview::testing::ScreenshotFolder() + "/" + name + ".png";
    QVERIFY2(image.save(path), qPrintable(path));
}

// Clicking cannot be relied on to give the edit keyboard focus, so focus is set first; otherwise
// the key clicks could go to another widget. Return then submits the typed line, or an empty line
// when the text is empty.
void TypeLine(mainwindow::InputPanel& panel, const char* line) {
    panel.CommandEdit().setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(&panel.CommandEdit(), line);
    QTest::keyClick(&panel.CommandEdit(), Qt::Key_Return);
}

// Matches the whole row text and clicks the centre of the first match. visualItemRect is in
// viewport coordinates, so the click goes to the viewport and not to the tree widget itself.
void SelectRow(QTreeWidget& list, const QString& text) {
    const QList<QTreeWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // A missing row has already failed the QVERIFY2 above, so the click only happens when a row
    // was found.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(found.first()).center());
}

}  // namespace

// Each private slot is a Qt Test function. init and cleanup run around every function and around
// every data row of panels, so each picture starts from a new fixture.
class FrameScreenshotsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The skip comes before the fixture is built, so nothing is started when no folder is set.
        if (traceview::testing::ScreenshotFolder().isEmpty())
            QSKIP("KORVIX_SCREENSHOT_DIR is not set");
        fixture_ = std::make_unique<FrameFixture>();
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
        // Every test here starts at 760 by 420 unless it writes its own settings file afterwards,
        // as panels does.
        fixture_->WriteSettingsFile("[Terv]\nMainWidth=760\nMainHeight=420\n");
    }
    void cleanup() { fixture_.reset(); }

    void windowAndMenus() {
        // The emitting module is started before the frame, and its lines are written only after
        // Start.
        testsupport::ChildProcess module(
            {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "C1:first"});
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        for (const char* line : {"engine started", "a line of the module", "done"})
            module.WriteLine(line);
        module.CloseStdin();
        // The frame already holds rows of its own, so the wait counts from this baseline and not
        // from zero.
        const size_t rows = frame->View().RowCount();
        QVERIFY(fixture_->WaitFor([&] { return frame->View().RowCount() >= rows + 3; }));
        frame->View().AppendOwnLine("An own row after the module's rows");
        QTest::qWait(100);  // the list shows what arrived
        Save(frame->grab().toImage(), "frame");

        // Every action of the menu bar is treated as a menu; each one is popped up under its own
        // title.
        for (QAction* item : frame->menuBar()->actions()) {
            QMenu* menu = item->menu();
            menu->popup(
                frame->menuBar()->mapToGlobal(frame->menuBar()->actionGeometry(item).bottomLeft()));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            // Hovering the first entry shows it highlighted in the picture.
            QTest::mouseMove(menu, menu->actionGeometry(menu->actions().first()).center());
            QTest::qWait(50);
            // WithWindowOver draws the menu's own window onto the frame's picture, because
            // frame->grab() alone does not include a popup. For a title "&View", the file is
            // "frame-menu-View"; a '?' in a title becomes "help".
            Save(traceview::testing::WithWindowOver(*frame, *menu),
                 "frame-menu-" + item->text().remove(u'&').replace(u'?', QStringLiteral("help")));
            // The menu is hidden before the next one opens, so each picture shows only one menu.
            menu->hide();
        }
    }

    // The find bar below the list on its second match, with rows in two rule colours.
    void findBarAndHighlightRules() {
        testsupport::ChildProcess module(
            {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "C1:first"});
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        for (const char* line : {"engine started", "error 17 in stage one", "warning: slow", "idle",
                                 "ERROR 42 in stage two", "done"})
            module.WriteLine(line);
        module.CloseStdin();
        const size_t rows = frame->View().RowCount();
        // Six lines were written, so the wait ends once at least six new rows exist.
        QVERIFY(fixture_->WaitFor([&] { return frame->View().RowCount() >= rows + 6; }));
        traceview::HighlightRules rules;
        // Two text rules with RGB colours: one colours the "warning" row and the other the
        // "started" row.
        rules.Set({{{true, traceview::kHighlightText, "warning"}, {255, 210, 150}},
                   {{true, traceview::kHighlightText, "started"}, {170, 255, 170}}});
        frame->View().SetMoreHighlights(rules);
        // Waits until the model has no publication pending, so the grab shows the new colours and
        // not the earlier ones.
        QTRY_VERIFY(!frame->List().Model().PublicationPending());
        frame->Find().FindText("error");
        // FindText followed by one FindNext leaves the bar on the second match of "error".
        frame->Find().FindNext();
        QTest::qWait(300);  // the list shows what arrived, the count is up to date
        Save(frame->grab().toImage(), "frame-find-bar");
        frame->Find().RegularExpressionBox().setChecked(true);
        // With regular expressions on, "error (" has an unclosed group, which gives the bar's
        // state for an expression that cannot be used.
        frame->Find().TextField().setText(QStringLiteral("error ("));
        QTest::qWait(50);
        Save(frame->grab().toImage(), "frame-find-bar-bad-expression");
    }

    void fontDialog() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // The handler is registered before the action opens the modal dialog; it grabs the dialog
        // and then rejects it, so the font stays unchanged.
        traceview::testing::WhenModalShown([](QWidget& dialog) {
            Save(dialog.grab().toImage(), "frame-font-dialog");
            qobject_cast<QDialog*>(&dialog)->reject();
        });
        frame->Actions().setFont->trigger();
    }

    // At its default size, with a line being typed, a few lines entered before (one wider
    // than the column) and an entry selected.
    void inputPanel() {
        // The panel is built alone with a callback that ignores each entered line, so no frame or
        // module is involved.
        mainwindow::InputPanel panel([](std::string_view) {});
        panel.show();
        panel.activateWindow();
        // Waiting for the window to become active lets the key clicks below reach the edit.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QLineEdit& edit = panel.CommandEdit();
        edit.setFocus();
        // Five lines go into the history; the last one is wider than the column.
        for (const char* line : {"EMIT", "emit c1 4", ".level 3", ".debug 1 EMIT",
                                 "emit reset 1 0x10 -1 and a line wider than the column"}) {
            QTest::keyClicks(&edit, line);
            QTest::keyClick(&edit, Qt::Key_Return);
        }
        // This text is not submitted, so it shows as the line being typed.
        QTest::keyClicks(&edit, "emit c1 ");
        QTest::qWait(50);
        Save(panel.grab().toImage(), "input-panel");
        // Tab moves focus away from the edit. Down is then sent straight to the history list so
        // that an entry is selected.
        QTest::keyClick(&edit, Qt::Key_Tab);
        QTest::keyClick(&panel.HistoryList(), Qt::Key_Down);
        QTest::qWait(50);
        Save(panel.grab().toImage(), "input-panel-selected");
    }

    // At the default window size and at a larger one: a module with categories on and off and
    // an action, listed by the empty line, a few commands in the history.
    void panels_data() {
        // Each row gives the settings file content and a base name for the pictures of that row.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("name");
        // An empty QByteArray gives the frame no stored size, so it opens at its default size.
        QTest::newRow("default size") << QByteArray() << "frame-panels-default";
        QTest::newRow("larger") << QByteArray("[Terv]\nMainWidth=760\nMainHeight=420\n")
                                << "frame-panels";
    }
    void panels() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, name);
        // Overwrites the file init wrote, so the "default size" row really starts without a size.
        fixture_->WriteSettingsFile(settings);
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        // One module with three categories and one action. Each category argument holds a name, a
        // description and a number.
        testsupport::ChildProcess module({testsupport::kNxbEmitPath, "--name", "EMIT", "--category",
                                          "NET:Network traffic:5", "--category",
                                          "DISK:Disk requests:0", "--category", "IRQ:Interrupts:2",
                                          "--action", "RESET:Reset counters"});
        testsupport::SilentReports reports;
        // A separate interpreter on the fixture's link counts modules, and its reports are
        // silenced; the wait ends when exactly one module is known.
        commands::CommandInterpreter probe(fixture_->Link(), reports);
        QVERIFY(fixture_->WaitFor([&] { return probe.GetModuleCount() == 1; }, 10000));
        TypeLine(frame->Input(), "");
        TypeLine(frame->Input(), "emit net 3");
        TypeLine(frame->Input(), "emit irq 0");
        commands::ModulesPanel& modules = frame->Modules();
        // Rows can only be selected once the modules panel has listed the driver.
        QVERIFY(fixture_->WaitFor([&] { return modules.DriverList().topLevelItemCount() == 1; }));
        SelectRow(modules.DriverList(), QStringLiteral("EMIT"));
        // DISK is selected in the command list after the driver row is selected.
        SelectRow(modules.CommandList(), QStringLiteral("DISK"));
        QTest::qWait(100);
        Save(frame->grab().toImage(), name + "-left");

        mainwindow::SizingControlBar& modulesBar = frame->ModulesBar();
        // Adding the already docked bar to the top area moves it there.
        frame->addDockWidget(Qt::TopDockWidgetArea, &modulesBar);
        QTest::qWait(100);
        Save(frame->grab().toImage(), name + "-modules-top");

        // Moves the modules bar back to the left before the input bar is made floating.
        frame->addDockWidget(Qt::LeftDockWidgetArea, &modulesBar);
        mainwindow::SizingControlBar& inputBar = frame->InputBar();
        inputBar.setFloating(true);
        // A floating bar is its own window, so it must be exposed before it can be moved and drawn
        // over the frame.
        QVERIFY(QTest::qWaitForWindowExposed(&inputBar));
        // Over the list, inside the frame's picture.
        inputBar.move(frame->mapToGlobal(
            QPoint(frame->width() - inputBar.frameGeometry().width() - 10, frame->height() / 4)));
        // With a 760 pixel frame and a 300 pixel wide bar, x = 760 − 300 − 10 = 450 in frame
        // coordinates, and y is a quarter of the frame's height. The wait lets the move take
        // effect before the grab.
        QTest::qWait(100);
        Save(traceview::testing::WithWindowOver(*frame, inputBar), name + "-input-floating");
    }

    // The filter bar narrowing the rows, with its module menu open; then the list paused
    // while rows go on arriving.
    void filterBarAndPausedStatus() {
        testsupport::ChildProcess module(
            {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "C1:first"});
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        for (int line = 0; line < 12; ++line)
            module.WriteLine((line % 3 == 0 ? "warning: disk slow " : "request served ") +
                             std::to_string(line));
        const size_t rows = frame->View().RowCount();
        QVERIFY(fixture_->WaitFor([&] { return frame->View().RowCount() >= rows + 12; }));
        // The filter action is triggered here to open the filter bar used below.
        frame->Actions().filter->trigger();
        traceview::FilterBar& bar = frame->FilterBar();
        bar.IncludeEdit().setText("warning");
        // The include text takes effect only when Apply is called, which leaves the four warning
        // rows.
        bar.Apply();
        QTest::qWait(100);
        Save(frame->grab().toImage(), "frame-filter-bar");

        QMenu& menu = bar.ModuleMenu();
        // The module menu opens below the bar's bottom-left corner and is drawn over the frame
        // like the menu bar's menus.
        menu.popup(bar.mapToGlobal(bar.rect().bottomLeft()));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        Save(traceview::testing::WithWindowOver(*frame, menu), "frame-filter-modules");
        menu.hide();

        bar.RegularExpressionBox().setChecked(true);
        // "disk (" is not a valid expression, so the bar shows its state for a bad exclude
        // pattern.
        bar.ExcludeEdit().setText("disk (");
        bar.Apply();
        QTest::qWait(50);
        Save(frame->grab().toImage(), "frame-filter-bad-expression");
        // The bad pattern is cleared before the filter action is triggered again.
        bar.ExcludeEdit().clear();

        frame->Actions().filter->trigger();
        frame->Actions().pause->trigger();
        for (int line = 0; line < 25; ++line)
            module.WriteLine("after the pause " + std::to_string(line));
        // 12 earlier lines plus 25 new ones give the count of 37. The view keeps counting rows
        // while the list is paused, so the picture shows the paused state with rows still
        // arriving.
        QVERIFY(fixture_->WaitFor([&] { return frame->View().RowCount() >= rows + 37; }));
        QTest::qWait(100);
        Save(frame->grab().toImage(), "frame-paused");
    }

  private:
    // Created in init and destroyed in cleanup, so each test function has its own fixture.
    std::unique_ptr<FrameFixture> fixture_;
};

}  // namespace mainwindowtest

// QTEST_MAIN creates the application the widgets need. The moc include is needed because Q_OBJECT
// is declared in this .cpp file.
QTEST_MAIN(mainwindowtest::FrameScreenshotsTest)
#include "frame_screenshots_test.moc"
