// Pictures of the trace list with rows of each kind (trace rows, own grey rows, a highlighted
// row) and of its dialogs, saved as PNG files into the folder KORVIX_SCREENSHOT_DIR names, for
// a person to look at. Without that folder the test is skipped.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QtTest>

#include "list_test_support.h"
#include "program_icon.h"
#include "traceview/gui/about_dialog.h"
#include "traceview/gui/buffer_size_dialog.h"
#include "traceview/gui/highlight_dialog.h"
#include "traceview/gui/highlight_rules_dialog.h"
#include "traceview/gui/trace_list_widget.h"

namespace traceview::testing {
namespace {

// Waits for the widget to be exposed so that the grab holds painted content; a failed save reports
// the path.
void Save(QWidget& widget, const QString& name) {
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QString path = ScreenshotFolder() + "/" + name + ".png";
    QVERIFY2(widget.grab().save(path), qPrintable(path));
}

}  // namespace

class TraceListScreenshotsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every test function, so each one is skipped without the folder.
    void init() {
        if (ScreenshotFolder().isEmpty()) QSKIP("KORVIX_SCREENSHOT_DIR is not set");
    }

    void list() {
        ListSetup setup;
        setup.machine.processors = {"GenuineIntel Intel(R) Xeon(R) [~2400 MHz]",
                                    "GenuineIntel Intel(R) Xeon(R) [~2400 MHz]"};
        TraceListWidget list(setup.view);
        list.resize(720, 480);
        // Without a frame font, the list keeps its own font.
        list.OnInitialUpdate(nullptr);
        // The third line carries bytes that are not UTF-8, and the fourth has no module form.
        FeedBlock(setup.view, {"DRV 12:00:01,500 engine started", "DRV 12:00:01,512 idle",
                               "demo1 12:00:01,530 M\xFCller says \x80 5", "not a module line"});
        setup.view.AppendOwnLine("The new log-file for all drivers has the name: /tmp/a.nxb");
        setup.view.AppendOwnLine(  // ends with a line feed
            "Use the following syntax: \".level <level> <DriverID>\" or \".level <level>\"\n");
        FeedBlock(setup.view, {"EMIT 12:00:02,001 started again", "EMIT 12:00:02,002 done"});
        // Marks the two rows whose text contains "started".
        setup.view.SetHighlight({true, kHighlightText, "started"});
        // Selecting the last row needs the model to hold all rows first.
        QTRY_VERIFY(!list.Model().PublicationPending());
        list.selectionModel()->select(list.model()->index(int(setup.view.RowCount()) - 1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Save(list, "list");
    }

    // The right-click menu over a row, without the find and filter bars.
    void contextMenu() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.resize(720, 420);
        list.OnInitialUpdate(nullptr);
        FeedBlock(setup.view, {"DRV 12:00:01,500 engine started", "EMIT 12:00:01,512 idle"});
        QTRY_VERIFY(!list.Model().PublicationPending());
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // The second row from the end is the DRV row.
        QModelIndex trace = list.model()->index(list.model()->rowCount() - 2, kColumnText);
        // Opens the menu 150 px to the left of the cell's centre.
        QMenu* menu = list.OpenRowMenu(list.visualRect(trace).center() - QPoint(150, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QString path = ScreenshotFolder() + "/context-menu.png";
        // Saves one picture with the menu over the list, which a grab of the list alone would
        // leave out.
        QVERIFY2(WithWindowOver(list, *menu).save(path), qPrintable(path));
        menu->close();
    }

    void dialogs() {
        // The dialog opens showing 10000.
        BufferSizeDialog bufferSize(10000);
        Save(bufferSize, "buffersize");
        HighlightDialog highlightOff(HighlightRule{});
        Save(highlightOff, "highlight-off");
        HighlightDialog highlightOn(HighlightRule{true, kHighlightText, "started"});
        Save(highlightOn, "highlight-on");
        FakeMachine machine;
        AboutDialog aboutOne(machine);
        Save(aboutOne, "about-1-processor");
        // Four identical processors, against the one in the fake machine's first picture.
        machine.processors.assign(4, "GenuineIntel Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
        AboutDialog aboutFour(machine);
        Save(aboutFour, "about-4-processors");
        HighlightRules rules;
        rules.AddModuleRule("DRV");
        rules.AddModuleRule("timeout");
        rules.AddModuleRule("error");
        std::vector<ColouredRule> edited = rules.Rules();
        // The second rule is switched off and the third kept on, so the picture shows both states.
        edited[1].rule = {false, kHighlightText, "timeout"};
        edited[2].rule = {true, kHighlightText, "error"};
        rules.Set(edited);
        HighlightRulesDialog highlightRules(rules);
        // Selects the "error" rule, the same one the editor below opens.
        highlightRules.RuleList().setCurrentRow(2);
        Save(highlightRules, "highlight-rules");
        HighlightRuleEditor ruleEditor(rules.Rules()[2]);
        Save(ruleEditor, "highlight-rule-editor");
    }

    void icon() {
        QIcon icon = resources::ProgramIcon();
        // A small, a medium and a large size of the program icon.
        for (int size : {16, 32, 256}) {
            QString path = ScreenshotFolder() + QString("/icon-%1.png").arg(size);
            QVERIFY(icon.pixmap(size, size).save(path));
        }
    }
};

}  // namespace traceview::testing

// Creates the application that the widgets and dialogs need, then runs each private slot in turn.
QTEST_MAIN(traceview::testing::TraceListScreenshotsTest)
#include "trace_list_screenshots_test.moc"
