// TraceListWidget's copy and context menu: the clipboard text of the selected rows (whole rows
// in the row file's form, or their Text column alone), the rows a right click selects, and
// where each context menu item goes.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QtTest>

#include "list_test_support.h"
#include "traceview/gui/find_bar.h"
#include "traceview/gui/row_colours.h"
#include "traceview/gui/row_marker.h"
#include "traceview/gui/trace_list_widget.h"

namespace traceview::testing {
namespace {

// Records what the menu asks of the find and filter bars and the highlight rules.
class RecordingNarrowing final : public RowNarrowing, public RowMarking {
  public:
    void FindText(std::string_view text) override { calls << "find " + Q(text); }
    void ShowOnlyModule(std::string_view module) override { calls << "only " + Q(module); }
    void HideModule(std::string_view module) override { calls << "hide " + Q(module); }
    void HighlightModule(std::string_view module) override { calls << "highlight " + Q(module); }
    QStringList calls;

  private:
    static QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }
};

// Three trace rows, numbered 0 to 2; the third holds a Windows-1252 byte, the second a UTF-8
// letter, so that each row is decoded on its own.
struct ListWithRows {
    ListWithRows() : list(setup.view) {
        list.resize(600, 200);
        list.show();
        FeedBlock(setup.view, {"DRV 12:00:00,000 first line", "EMIT 12:00:01,500 zweite \xC3\xBC",
                               "DRV 12:00:02,250 caf\xE9\tafter a tab"});
        QTRY_VERIFY(!list.Model().PublicationPending());
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    }
    QModelIndex Cell(int row) const { return list.model()->index(row, kColumnText); }
    QPoint CellCentre(int row) const { return list.visualRect(Cell(row)).center(); }

    ListSetup setup;
    TraceListWidget list;
};

const QString kRow0 = QStringLiteral("    0\t12:00:00,000\tDRV\tfirst line\n");
const QString kRow1 = QStringLiteral("    1\t12:00:01,500\tEMIT\tzweite \u00FC\n");
const QString kRow2 = QStringLiteral("    2\t12:00:02,250\tDRV\tcaf\u00E9\tafter a tab\n");

QAction* ItemTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text().section('\t', 0, 0) == title) return action;
    }
    return nullptr;
}

}  // namespace

class TraceListCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void copyPutsTheSelectedRowsOnTheClipboard_data() {
        QTest::addColumn<QList<int>>("selectedInOrder");
        QTest::addColumn<bool>("textOnly");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("one row") << QList<int>{1} << false << kRow1;
        QTest::newRow("three rows in list order")
            << QList<int>{2, 0, 1} << false << kRow0 + kRow1 + kRow2;
        QTest::newRow("one text") << QList<int>{2} << true
                                  << QStringLiteral("caf\u00E9\tafter a tab\n");
        QTest::newRow("three texts")
            << QList<int>{1, 2, 0} << true
            << QStringLiteral("first line\nzweite \u00FC\ncaf\u00E9\tafter a tab\n");
        QTest::newRow("nothing selected keeps the clipboard")
            << QList<int>{} << false << QStringLiteral("untouched");
    }
    void copyPutsTheSelectedRowsOnTheClipboard() {
        QFETCH(QList<int>, selectedInOrder);
        QFETCH(bool, textOnly);
        QFETCH(QString, clipboard);
        ListWithRows rows;
        for (int row : selectedInOrder) {
            rows.list.selectionModel()->select(
                rows.Cell(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        textOnly ? rows.list.CopySelectedTexts() : rows.list.CopySelectedRows();
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }

    // A line feed inside a text makes the row go on in the next line, as in a row file.
    void aLineFeedInAnOwnRowEndsALine() {
        ListWithRows rows;
        rows.setup.view.AppendOwnLine("two\nlines");
        QTRY_VERIFY(!rows.list.Model().PublicationPending());
        rows.list.selectRow(3);
        rows.list.CopySelectedRows();
        QVERIFY2(QGuiApplication::clipboard()->text().endsWith("\tKorvix\ttwo\nlines\n"),
                 qPrintable(QGuiApplication::clipboard()->text()));
    }

    void contextMenuItemsActOnTheClickedRow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("Copy") << "Copy" << kRow1 << QStringList{};
        QTest::newRow("Copy text only")
            << "Copy text only" << QStringLiteral("zweite \u00FC\n") << QStringList{};
        QTest::newRow("Show only this module") << "Show only this module"
                                               << "untouched" << QStringList{"only EMIT"};
        QTest::newRow("Hide this module") << "Hide this module"
                                          << "untouched" << QStringList{"hide EMIT"};
        QTest::newRow("Highlight this module") << "Highlight this module"
                                               << "untouched" << QStringList{"highlight EMIT"};
    }
    void contextMenuItemsActOnTheClickedRow() {
        QFETCH(QString, item);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, calls);
        ListWithRows rows;
        RecordingNarrowing narrowing;
        rows.list.SetRowNarrowing(&narrowing);
        rows.list.SetRowMarking(&narrowing);
        rows.list.selectRow(0);
        QPointer<QMenu> menu = rows.list.OpenRowMenu(rows.CellCentre(1));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* action = ItemTitled(*menu, item);
        QVERIFY(action != nullptr && action->isEnabled());
        menu->close();
        action->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(narrowing.calls, calls);
        // The right click made the clicked row the selection.
        QCOMPARE(rows.list.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(rows.list.selectionModel()->selectedRows().first().row(), 1);
        QTRY_VERIFY(menu.isNull());
    }

    // A right click inside a selection keeps all of it, so that all of it can be copied.
    void rightClickInsideTheSelectionKeepsIt() {
        ListWithRows rows;
        rows.list.selectAll();
        QPointer<QMenu> menu = rows.list.OpenRowMenu(rows.CellCentre(2));
        ItemTitled(*menu, "Copy")->trigger();
        menu->close();
        QCOMPARE(QGuiApplication::clipboard()->text(), kRow0 + kRow1 + kRow2);
    }

    // A module's rule of its own: the dialog's rule stays as it was, and a second module gets
    // another colour.
    void highlightThisModuleMarksTheModulesRows() {
        ListWithRows rows;
        FindBar findBar(rows.list);
        RowMarker marker(findBar, rows.setup.view);
        rows.list.SetRowMarking(&marker);
        for (int row : {1, 0}) {
            QPointer<QMenu> menu = rows.list.OpenRowMenu(rows.CellCentre(row));
            ItemTitled(*menu, "Highlight this module")->trigger();
            menu->close();
        }
        QVERIFY(!rows.setup.view.HighlightEnabled());
        const std::vector<ColouredRule>& rules = rows.setup.view.MoreHighlights().Rules();
        QCOMPARE(rules.size(), size_t(2));
        QCOMPARE(rules[0].rule.pattern, "EMIT");
        QCOMPARE(rules[1].rule.pattern, "DRV");
        auto background = [&rows](int row) {
            return rows.Cell(row).data(Qt::BackgroundRole).value<QBrush>().color();
        };
        QCOMPARE(background(1), ToQColor(rules[0].colour));
        QCOMPARE(background(0), ToQColor(rules[1].colour));
        QCOMPARE(background(2), ToQColor(rules[1].colour));
        QVERIFY(background(0) != background(1));
    }

    // Which items the menu offers: those of the filter bar only while somebody takes them, and none
    // that needs a row below the mouse when there is none.
    void itemsAreGreyedWithoutWhatTheyNeed_data() {
        QTest::addColumn<bool>("withBars");
        QTest::addColumn<bool>("onARow");
        QTest::addColumn<QStringList>("enabled");
        const QStringList all{"Copy",
                              "Copy text only",
                              "Find this text",
                              "Show only this module",
                              "Hide this module",
                              "Highlight this module"};
        QTest::newRow("on a row, with bars") << true << true << all;
        QTest::newRow("on a row, without bars")
            << false << true << QStringList{"Copy", "Copy text only"};
        QTest::newRow("below the rows, nothing selected") << true << false << QStringList{};
    }
    void itemsAreGreyedWithoutWhatTheyNeed() {
        QFETCH(bool, withBars);
        QFETCH(bool, onARow);
        QFETCH(QStringList, enabled);
        ListWithRows rows;
        RecordingNarrowing narrowing;
        if (withBars) {
            rows.list.SetRowNarrowing(&narrowing);
            rows.list.SetRowMarking(&narrowing);
        }
        QPoint at = onARow ? rows.CellCentre(0) : QPoint(10, rows.list.viewport()->height() - 2);
        QPointer<QMenu> menu = rows.list.OpenRowMenu(at);
        QStringList shownEnabled;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled()) {
                shownEnabled << action->text().section('\t', 0, 0);
            }
        }
        menu->close();
        QCOMPARE(shownEnabled, enabled);
    }
};

}  // namespace traceview::testing

QTEST_MAIN(traceview::testing::TraceListCopyTest)
#include "trace_list_copy_test.moc"
