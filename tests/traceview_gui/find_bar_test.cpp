// The find bar over a real trace list: the keys, what it finds in which column, the count it
// shows, and that it follows the list while rows stream in and the cap trims them.
#include "traceview/gui/find_bar.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "list_test_support.h"
#include "traceview/gui/row_marker.h"
#include "traceview/gui/trace_list_widget.h"

namespace traceview::testing {
namespace {

// The list with the bar below it, as the frame holds them, and five trace rows.
struct ListWithFindBar {
    ListWithFindBar() : list(new TraceListWidget(setup.view, &window)), bar(new FindBar(*list)) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(list, 1);
        layout->addWidget(bar);
        window.resize(700, 300);
        window.show();
        FeedBlock(setup.view, {"DRV 12:00:00,000 Boot done", "EMIT 12:00:01,000 error 17",
                               "DRV 12:00:02,000 nothing", "EMIT 12:00:03,000 ERROR 42",
                               "DRV 12:00:04,000 gr\xFC\xDF"});
        Settle();
    }
    void Settle() { QTRY_VERIFY(!list->Model().PublicationPending()); }
    int SelectedRow() const {
        QModelIndexList rows = list->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    QString TextOf(int row) const {
        return list->Model().index(row, kColumnText).data().toString();
    }
    void Type(const QString& text) { bar->TextField().setText(text); }

    ListSetup setup;
    QWidget window;
    TraceListWidget* list;
    FindBar* bar;
};

}  // namespace

class FindBarTest : public QObject {
    Q_OBJECT

  private slots:
    void findsInEveryColumnWithTheChosenOptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("regularExpression");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("firstFound");
        QTest::newRow("plain, any case") << "error" << false << false << "1 of 2" << 1;
        QTest::newRow("plain, match case") << "ERROR" << true << false << "1 of 1" << 3;
        QTest::newRow("module column") << "emit" << false << false << "1 of 2" << 1;
        QTest::newRow("time column") << "00:02" << false << false << "1 of 1" << 2;
        QTest::newRow("number column") << "4" << false << false << "1 of 2" << 3;
        QTest::newRow("expression") << "^(boot|nothing)" << false << true << "1 of 2" << 0;
        QTest::newRow("expression, match case") << "^Boot" << true << true << "1 of 1" << 0;
        QTest::newRow("Windows-1252 row") << "GR\u00FC\u00DF" << false << false << "1 of 1" << 4;
        QTest::newRow("no match") << "absent" << false << false << "No matches" << -1;
        QTest::newRow("bad expression")
            << "(unclosed" << false << true << "Not a valid regular expression: " << -1;
    }
    void findsInEveryColumnWithTheChosenOptions() {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(bool, regularExpression);
        QFETCH(QString, summary);
        QFETCH(int, firstFound);
        ListWithFindBar list;
        list.bar->Open();
        list.bar->MatchCaseBox().setChecked(matchCase);
        list.bar->RegularExpressionBox().setChecked(regularExpression);
        list.Type(text);
        QTest::keyClick(&list.bar->TextField(), Qt::Key_Return);
        QVERIFY2(list.bar->Summary().startsWith(summary), qPrintable(list.bar->Summary()));
        QCOMPARE(list.SelectedRow(), firstFound);
    }

    // Enter and F3 go on, Shift+Enter back, each wrapping round; Escape closes the bar and the
    // list has the focus again; "/" in the list opens it.
    void keysMoveBetweenMatchesAndCloseTheBar() {
        ListWithFindBar list;
        QVERIFY(list.bar->isHidden());
        list.list->setFocus();
        QTest::keyClick(list.list, Qt::Key_Slash);
        QVERIFY(list.bar->isVisible());
        QTRY_VERIFY(list.bar->TextField().hasFocus());
        list.Type("drv");
        QLineEdit* field = &list.bar->TextField();
        const std::pair<Qt::KeyboardModifiers, int> steps[] = {
            {Qt::NoModifier, 0}, {Qt::NoModifier, 2},    {Qt::NoModifier, 4},
            {Qt::NoModifier, 0}, {Qt::ShiftModifier, 4}, {Qt::ShiftModifier, 2}};
        for (auto [modifiers, row] : steps) {
            QTest::keyClick(field, Qt::Key_Return, modifiers);
            QCOMPARE(list.SelectedRow(), row);
        }
        QCOMPARE(list.bar->Summary(), "2 of 3");
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(list.bar->isHidden());
        QTRY_VERIFY(list.list->hasFocus());
    }

    // The user's own choice of row is where the next search starts.
    void searchesStartFromTheRowTheUserSelected() {
        ListWithFindBar list;
        list.bar->Open();
        list.Type("drv");
        list.bar->FindNext();
        QCOMPARE(list.SelectedRow(), 0);
        list.list->selectRow(3);
        list.bar->FindNext();
        QCOMPARE(list.SelectedRow(), 4);
        list.list->selectRow(3);
        list.bar->FindPrevious();
        QCOMPARE(list.SelectedRow(), 2);
    }

    // While rows stream in and the cap trims them, the count follows and a match trimmed
    // away is never replaced by the row that moved up into its place.
    void followsRowsStreamingInAndTrimmed() {
        ListWithFindBar list;
        list.setup.view.SetMaxLines(6);
        list.bar->Open();
        list.Type("error");
        list.bar->FindNext();
        QCOMPARE(list.SelectedRow(), 1);
        QCOMPARE(list.bar->Summary(), "1 of 2");
        // Two rows go from the top: the current match (was row 1) goes with them.
        FeedBlock(list.setup.view, {"DRV 12:00:05,000 plain", "EMIT 12:00:06,000 error 99",
                                    "DRV 12:00:07,000 plain"});
        list.Settle();
        QTRY_COMPARE(list.bar->Summary(), QStringLiteral("2 matches"));
        QVERIFY(list.SelectedRow() == -1 || !list.TextOf(list.SelectedRow()).contains("error"));
        list.bar->FindNext();
        QCOMPARE(list.TextOf(list.SelectedRow()), QStringLiteral("ERROR 42"));
        QCOMPARE(list.bar->Summary(), "1 of 2");
        list.bar->FindNext();
        QCOMPARE(list.TextOf(list.SelectedRow()), QStringLiteral("error 99"));
        // A flood far beyond the cap: the count is that of the rows the list holds.
        for (int block = 0; block < 200; ++block) {
            FeedBlock(list.setup.view, {"DRV 12:01:00,000 error " + std::to_string(block),
                                        "DRV 12:01:00,000 quiet"});
        }
        list.Settle();
        QTRY_COMPARE(list.bar->Summary(), QStringLiteral("3 matches"));
        list.bar->FindPrevious();
        QCOMPARE(list.TextOf(list.SelectedRow()), QStringLiteral("error 199"));
        QCOMPARE(list.bar->Summary(), "3 of 3");
    }

    // A clear starts over: no current match, and the rows written since are found.
    void aClearStartsOver() {
        ListWithFindBar list;
        list.bar->Open();
        list.Type("done");
        list.bar->FindNext();
        QCOMPARE(list.bar->Summary(), "1 of 1");
        list.setup.view.ClearDebug();
        list.Settle();
        QTRY_COMPARE(list.bar->Summary(), QStringLiteral("No matches"));
        FeedBlock(list.setup.view, {"DRV 12:00:09,000 done again"});
        list.Settle();
        list.bar->FindNext();
        QCOMPARE(list.TextOf(list.SelectedRow()), QStringLiteral("done again"));
    }

    // Find this text takes the row's text literally, even with expressions switched on.
    void findThisTextFindsTheRowsTextLiterally() {
        ListWithFindBar list;
        FeedBlock(list.setup.view, {"DRV 12:00:10,000 a (b) c", "DRV 12:00:11,000 a (b) c"});
        list.Settle();
        RowMarker marker(*list.bar, list.setup.view);
        list.bar->RegularExpressionBox().setChecked(true);
        list.list->selectRow(5);
        marker.FindText("a (b) c");
        QVERIFY(list.bar->isVisible());
        QVERIFY(!list.bar->RegularExpressionBox().isChecked());
        QCOMPARE(list.SelectedRow(), 6);
        QCOMPARE(list.bar->Summary(), "2 of 2");
    }
};

}  // namespace traceview::testing

QTEST_MAIN(traceview::testing::FindBarTest)
#include "find_bar_test.moc"
