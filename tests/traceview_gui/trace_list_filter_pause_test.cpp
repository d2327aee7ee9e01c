// The trace list filtered and paused. Filtered, the model under QAbstractItemModelTester shows
// exactly the view's rows the filter passes while blocks arrive and the cap trims, and the view
// keeps every row. Paused, nothing on screen moves while 100000 rows arrive and the cap trims
// the rows shown, the new rows are counted, and resuming shows the list as it is then.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

#include "list_test_support.h"
#include "traceview/gui/trace_list_model.h"
#include "traceview/gui/trace_list_widget.h"

namespace traceview::testing {
namespace {

// Lines of DRV, EMIT and demo1 in turn; every tenth one says "error".
std::vector<std::string> MixedLines(int& next, int count) {
    static const char* const kModules[] = {"DRV", "EMIT", "demo1"};
    std::vector<std::string> lines;
    for (int line = 0; line < count; ++line, ++next) {
        lines.push_back(std::string(kModules[next % 3]) + " 12:00:00,000 " +
                        (next % 10 == 0 ? "error " : "line ") + std::to_string(next));
    }
    return lines;
}

RowFilter MakeFilter(const RowFilterSettings& settings) {
    return std::get<RowFilter>(RowFilter::Make(settings));
}

QString CellText(const RowView& row, int column) {
    return QString::fromStdString(std::string(row.Text(column)));
}

// Waits for the publication, then compares every row of the model with the view's rows the
// filter passes.
void ExpectModelShowsPassingRows(TraceListModel& model, const CKorvixView& view,
                                 const std::optional<RowFilter>& filter) {
    QTRY_VERIFY(!model.PublicationPending());
    std::vector<size_t> passing;
    for (size_t index = 0; index < view.RowCount(); ++index) {
        if (!filter || filter->Passes(view.Row(index))) passing.push_back(index);
    }
    QCOMPARE(model.rowCount(), int(passing.size()));
    QCOMPARE(model.ShownRowCount(), passing.size());
    QCOMPARE(model.AllRowCount(), view.RowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            QCOMPARE(model.data(model.index(row, column)).toString(),
                     CellText(view.Row(passing[size_t(row)]), column));
        }
    }
}

RowFilterSettings Settings(const char* include, const char* exclude, bool regex = false) {
    RowFilterSettings settings;
    settings.include = {include, regex, false};
    settings.exclude = {exclude, regex, false};
    return settings;
}

// The viewport's picture and the texts of the rows on screen.
struct Screen {
    explicit Screen(TraceListWidget& list) : picture(list.viewport()->grab().toImage()) {
        for (int y = 0; y < list.viewport()->height();
             y += list.verticalHeader()->defaultSectionSize()) {
            QModelIndex index = list.indexAt(QPoint(5, y));
            if (index.isValid())
                texts << list.model()->index(index.row(), kColumnText).data().toString();
        }
    }
    QImage picture;
    QStringList texts;
};

}  // namespace

class TraceListFilterPauseTest : public QObject {
    Q_OBJECT

  private slots:
    void filterFollowsTheFlood_data() {
        QTest::addColumn<int>("cap");
        QTest::addColumn<QString>("kind");
        for (int cap : {0, 3, 99999}) {
            for (const char* kind : {"only DRV", "hide EMIT", "include", "regex", "exclude"}) {
                QTest::newRow(qPrintable(QStringLiteral("cap %1, %2").arg(cap).arg(kind)))
                    << cap << QString(kind);
            }
        }
    }

    // Blocks, own lines, clears and cap changes with the filter set before and changed during
    // the flood; the view keeps its cap on all rows, whatever the filter shows.
    void filterFollowsTheFlood() {
        QFETCH(int, cap);
        QFETCH(QString, kind);
        RowFilterSettings settings;
        if (kind == "only DRV") settings.ShowOnlyModule("DRV");
        if (kind == "hide EMIT") settings.HideModule("emit");
        if (kind == "include") settings = Settings("ERROR", "");
        if (kind == "regex") settings = Settings("^(error|line) [0-9]*[05]$", "", true);
        if (kind == "exclude") settings = Settings("", "line");
        ListSetup setup;
        CKorvixView& view = setup.view;
        view.OnInitialUpdate();
        TraceListModel model(view);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.SetMaxLines(cap);
        std::optional<RowFilter> filter = MakeFilter(settings);
        model.SetFilter(filter);
        QVERIFY(model.Filtering());
        int next = 0;
        for (int step = 0; step < 300; ++step) {
            FeedBlock(view, MixedLines(next, step % 7));
            if (step % 5 == 0) view.AppendOwnLine("own line " + std::to_string(step));
            if (step % 97 == 0) view.ClearDebug();
            if (step % 50 == 0) view.SetMaxLines(cap == 0 ? 2 : cap / 2);
            if (step % 50 == 25) view.SetMaxLines(cap);
            if (step == 150) {
                filter.reset();
                model.SetFilter(filter);
            }
            if (step == 200) {
                filter = MakeFilter(settings);
                model.SetFilter(filter);
            }
            if (step % 3 == 0) QCoreApplication::processEvents();
            if (step % 40 == 0) ExpectModelShowsPassingRows(model, view, filter);
            QVERIFY(view.RowCount() <= size_t(std::max(cap, 2)) + 1);
            if (QTest::currentTestFailed()) return;
        }
        ExpectModelShowsPassingRows(model, view, filter);
    }

    // Filtering drops nothing: the view holds every row under the cap, and taking the filter
    // away shows them all again.
    void filteringKeepsAllRowsInTheView() {
        ListSetup setup;
        CKorvixView& view = setup.view;
        TraceListModel model(view);
        view.SetMaxLines(100);
        std::optional<RowFilter> filter = MakeFilter(Settings("error", ""));
        model.SetFilter(filter);
        int next = 0;
        FeedBlock(view, MixedLines(next, 250));
        ExpectModelShowsPassingRows(model, view, filter);
        QCOMPARE(view.RowCount(), size_t(100));
        QCOMPARE(model.rowCount(), 10);
        model.SetFilter(std::nullopt);
        ExpectModelShowsPassingRows(model, view, std::nullopt);
        QCOMPARE(model.rowCount(), 100);
    }

    // Paused at the cap, 100000 rows arrive: no notice reaches Qt, every pixel and every text
    // on screen stays, the view goes on numbering and trimming, and the new rows are counted.
    void pausedListHoldsStillWhileRowsArrive_data() {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("all rows") << false;
        QTest::newRow("filtered") << true;
    }
    void pausedListHoldsStillWhileRowsArrive() {
        QFETCH(bool, filtered);
        ListSetup setup;
        CKorvixView& view = setup.view;
        TraceListWidget list(view);
        list.resize(700, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        view.SetMaxLines(1000);
        std::optional<RowFilter> filter;
        if (filtered) filter = MakeFilter(Settings("error", ""));
        list.SetFilter(filter);
        int next = 0;
        for (int block = 0; block < 4; ++block) FeedBlock(view, MixedLines(next, 500));
        QTRY_VERIFY(!list.Model().PublicationPending());
        list.selectRow(2);
        const int rowsBefore = list.model()->rowCount();
        QVERIFY(rowsBefore > 0);

        list.TogglePause();
        QVERIFY(list.Paused());
        const Screen before(list);
        QVERIFY(!before.texts.isEmpty());
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        const int64_t numberBefore = view.LineCounter();
        constexpr int kArriving = 100000;
        const int firstArriving = next;
        for (int block = 0; block < kArriving / 500; ++block) {
            FeedBlock(view, MixedLines(next, 500));
            if (block % 10 == 0) QTest::qWait(TraceListModel::kPublishInterval / 5);
        }
        QTest::qWait(2 * TraceListModel::kPublishInterval);
        const Screen during(list);
        QCOMPARE(during.texts, before.texts);
        QVERIFY(during.picture == before.picture);
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
        QCOMPARE(list.model()->rowCount(), rowsBefore);
        // The selected row is still the same row.
        QCOMPARE(list.selectionModel()->selectedRows().value(0).row(), 2);
        QCOMPARE(view.LineCounter(), numberBefore + kArriving);
        QCOMPARE(view.RowCount(), size_t(1000));
        QCOMPARE(list.Model().RowsSincePause(), size_t(filtered ? kArriving / 10 : kArriving));
        QCOMPARE(list.Model().AllRowCount(), size_t(1000));

        list.TogglePause();
        QVERIFY(!list.Paused());
        QCOMPARE(list.Model().RowsSincePause(), size_t(0));
        ExpectModelShowsPassingRows(list.Model(), view, filter);
        // The last row arrived last: line 100999, or error 100990 of the rows with "error".
        const int last = firstArriving + kArriving - 1;
        const QString lastText = filtered ? QStringLiteral("error %1").arg(last - last % 10)
                                          : QStringLiteral("line %1").arg(last);
        const int lastRow = list.model()->rowCount() - 1;
        QCOMPARE(list.model()->index(lastRow, kColumnText).data().toString(), lastText);
    }

    // A filter changed while paused leaves the picture alone and holds on resume; copying a
    // paused row copies what is on screen, though the view has trimmed it.
    void pausedPictureServesCopiesAndNewFilters() {
        ListSetup setup;
        CKorvixView& view = setup.view;
        TraceListWidget list(view);
        view.SetMaxLines(10);
        int next = 0;
        FeedBlock(view, MixedLines(next, 10));
        QTRY_VERIFY(!list.Model().PublicationPending());
        list.TogglePause();
        FeedBlock(view, MixedLines(next, 30));
        std::optional<RowFilter> filter = MakeFilter(Settings("error", ""));
        list.SetFilter(filter);
        QCOMPARE(list.model()->rowCount(), 10);
        QCOMPARE(list.model()->index(0, kColumnText).data().toString(), QStringLiteral("error 0"));
        list.selectRow(0);
        list.CopySelectedTexts();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("error 0\n"));
        list.TogglePause();
        ExpectModelShowsPassingRows(list.Model(), view, filter);
        QCOMPARE(list.model()->rowCount(), 1);
        QCOMPARE(list.model()->index(0, kColumnText).data().toString(), QStringLiteral("error 30"));
    }
};

}  // namespace traceview::testing

QTEST_MAIN(traceview::testing::TraceListFilterPauseTest)
#include "trace_list_filter_pause_test.moc"
