// TraceListWidget: stored column widths and the frame's font at the initial update, widths
// kept per column number when the user reorders columns, the look and keys of a list, Tab
// passed on to the frame, Scrolling (also at the cap), Clear Debug, Log to file, and printing
// to PDF files.
#include "traceview/gui/trace_list_widget.h"

#include <QHeaderView>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "list_test_support.h"

namespace traceview::testing {
namespace {

// The text of one page of a PDF file, read with pdftotext; empty when the page is missing.
QString PdfPageText(const QString& pdf, int page) {
    QProcess process;
    process.start("pdftotext",
                  {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    process.waitForFinished(30000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

int PdfPageCount(const QString& pdf) {
    QProcess process;
    process.start("pdfinfo", {pdf});
    process.waitForFinished(30000);
    QRegularExpressionMatch match =
        QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(process.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A list shown at the given size with the system report in it.
struct ShownList {
    explicit ShownList(QSize size) : list(setup.view) {
        list.resize(size);
        list.show();
        list.OnInitialUpdate(nullptr);
    }
    ListSetup setup;
    TraceListWidget list;
};

void PdfPrinter(QPrinter& printer, const QString& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

}  // namespace

class TraceListWidgetTest : public QObject {
    Q_OBJECT

  private slots:
    void initialUpdateAppliesStoredWidthsAndFrameFont() {
        ListSetup setup;
        const int stored[] = {50, 120, 70, 300};
        for (int column = 0; column < kColumnCount; ++column) {
            setup.settings.WriteProfileInt("Terv", "Column" + std::to_string(column),
                                           stored[column]);
        }
        TraceListWidget list(setup.view);
        QFont frameFont("DejaVu Sans Mono");
        frameFont.setPixelSize(17);
        list.OnInitialUpdate(&frameFont);
        for (int column = 0; column < kColumnCount; ++column) {
            QCOMPARE(list.horizontalHeader()->sectionSize(column), stored[column]);
        }
        QCOMPARE(list.ListFont().pixelSize(), 17);
        QCOMPARE(list.ListFont().family(), frameFont.family());
        QCOMPARE(setup.viewReady.load(), 1);
        // The system report shows once the event loop turns, not only after the publication
        // interval.
        QVERIFY(setup.view.RowCount() > 5);
        QCoreApplication::processEvents();
        QCOMPARE(list.model()->rowCount(), int(setup.view.RowCount()));
        QCOMPARE(list.model()->headerData(0, Qt::Horizontal).toString(), QString("#"));
    }

    void withoutFrameFontTheListKeepsItsFont() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        QFont before = list.ListFont();
        list.OnInitialUpdate(nullptr);
        QCOMPARE(list.ListFont(), before);
        QFont chosen("DejaVu Serif", 14);
        list.SetListFont(chosen);
        QCOMPARE(list.ListFont(), chosen);
        QCOMPARE(list.horizontalHeader()->font(), chosen);
    }

    void widthsStayWithTheirColumnNumberWhenColumnsMove() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        QVERIFY(list.horizontalHeader()->sectionsMovable());
        list.horizontalHeader()->moveSection(3, 0);  // "Text" first on screen
        QCOMPARE(list.horizontalHeader()->logicalIndex(0), 3);
        list.horizontalHeader()->resizeSection(3, 333);
        list.horizontalHeader()->resizeSection(0, 61);
        setup.view.SaveColumnWidths();
        QCOMPARE(setup.settings.GetProfileInt("Terv", "Column3", -1), 333);
        QCOMPARE(setup.settings.GetProfileInt("Terv", "Column0", -1), 61);
        QCOMPARE(setup.settings.GetProfileInt("Terv", "Column1", -1), 100);
        QCOMPARE(setup.settings.GetProfileInt("Terv", "Column2", -1), 60);
    }

    // A report list: no row header, no grid, rows of one height selected whole, one line per
    // row cut at the right, columns that keep their widths and do not light up with a row.
    void listLook() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        QVERIFY(list.verticalHeader()->isHidden());
        QCOMPARE(list.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QVERIFY(!list.showGrid());
        QVERIFY(!list.wordWrap());
        QCOMPARE(list.textElideMode(), Qt::ElideRight);
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!list.tabKeyNavigation());
        QCOMPARE(list.horizontalHeader()->count(), kColumnCount);
        QVERIFY(!list.horizontalHeader()->stretchLastSection());
        QVERIFY(!list.horizontalHeader()->highlightSections());
    }

    void rowsAreAsHighAsAListsRows_data() {
        QTest::addColumn<int>("pixels");
        QTest::newRow("10 px") << 10;
        QTest::newRow("17 px") << 17;
        QTest::newRow("30 px") << 30;
    }

    // Rows as high as a tree list with the same font draws them, also rows that were there
    // before the font changed and rows that came after.
    void rowsAreAsHighAsAListsRows() {
        QFETCH(int, pixels);
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        QFont font("DejaVu Sans");
        font.setPixelSize(pixels);
        list.SetListFont(font);
        FeedBlock(setup.view, {"DRV 12:00:00,000 after the font"});
        QTRY_VERIFY(!list.Model().PublicationPending());
        QTreeView reference;
        reference.setUniformRowHeights(true);
        reference.setRootIsDecorated(false);
        reference.setFont(font);
        reference.setModel(list.model());
        int expected = reference.visualRect(list.model()->index(0, kColumnText)).height();
        QVERIFY2(expected >= QFontMetrics(font).height(), qPrintable(QString::number(expected)));
        QCOMPARE(list.rowHeight(0), expected);
        QCOMPARE(list.rowHeight(list.model()->rowCount() - 1), expected);
    }

    // The focus frame goes round the whole current row, as in a list, not round one cell:
    // the top edge of the current row differs from a plain row's also in its last column.
    void focusFrameSpansTheCurrentRow() {
        ShownList shown(QSize(720, 200));
        auto& [setup, list] = shown;
        list.activateWindow();
        list.setFocus();
        QTRY_VERIFY(list.hasFocus());
        QAbstractItemModel& model = *list.model();
        list.selectionModel()->setCurrentIndex(model.index(2, kColumnNumber),
                                               QItemSelectionModel::NoUpdate);
        QVERIFY(!list.selectionModel()->hasSelection());
        QImage picture = list.viewport()->grab().toImage();
        QRect current = list.visualRect(model.index(2, kColumnText));
        QRect plain = list.visualRect(model.index(4, kColumnText));
        for (int x : {current.left() + 1, current.right() - 1}) {
            QVERIFY2(picture.pixel(x, current.top()) != picture.pixel(x, plain.top()),
                     qPrintable(QString("x %1").arg(x)));
        }
    }

    void tabSignalsTheFrame_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("posted");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false;
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    }

    void tabSignalsTheFrame() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, posted);
        ListSetup setup;
        TraceListWidget list(setup.view);
        QSignalSpy tabTyped(&list, &TraceListWidget::TabTyped);
        list.OnInitialUpdate(nullptr);
        list.show();
        QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(tabTyped.count(), posted ? 1 : 0);
    }

    void scrollingFollowsNewRowsWhileOn() {
        ShownList shown(QSize(600, 200));
        auto& [setup, list] = shown;
        QSignalSpy changed(&list, &TraceListWidget::autoScrollChanged);
        QVERIFY(list.AutoScroll());

        FeedBlock(setup.view, std::vector<std::string>(200, "DRV 12:00:00,000 more"));
        QScrollBar* bar = list.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

        list.ToggleScrolling();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), false);
        list.scrollToTop();
        FeedBlock(setup.view, std::vector<std::string>(50, "DRV 12:00:00,000 later"));
        QTRY_COMPARE(list.model()->rowCount(), int(setup.view.RowCount()));
        QCOMPARE(bar->value(), 0);

        // Switched on again, the list goes to its end with its next publication.
        list.ToggleScrolling();
        QCOMPARE(changed.last().at(0).toBool(), true);
        QTRY_VERIFY(!list.Model().PublicationPending());
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Under the cap every publication drops rows at the top; the list stays at its end.
    void atTheCapTheListStaysAtItsEnd() {
        ShownList shown(QSize(600, 200));
        auto& [setup, list] = shown;
        setup.view.SetMaxLines(100);
        FeedBlock(setup.view, std::vector<std::string>(100, "DRV 12:00:00,000 filler"));
        QTRY_VERIFY(!list.Model().PublicationPending());
        QCOMPARE(list.model()->rowCount(), 100);
        QScrollBar* bar = list.verticalScrollBar();
        auto lastRow = [&list] { return list.model()->index(99, kColumnText); };
        for (int block = 0; block < 3; ++block) {
            std::vector<std::string> lines;
            for (int line = 0; line < 80; ++line) {
                lines.push_back("DRV 12:00:00,000 block " + std::to_string(block) + " line " +
                                std::to_string(line));
            }
            FeedBlock(setup.view, lines);
            QTRY_COMPARE(lastRow().data().toString(), QString("block %1 line 79").arg(block));
            QCOMPARE(list.model()->rowCount(), 100);
            QCOMPARE(bar->value(), bar->maximum());
            QRect lastOnScreen = list.visualRect(lastRow().siblingAtColumn(kColumnNumber));
            QVERIFY(list.viewport()->rect().contains(lastOnScreen));
        }
    }

    // Home and End go to the first and last row; Left and Right scroll sideways and keep the
    // current row.
    void keysMoveThroughRowsNotCells() {
        ShownList shown(QSize(200, 200));
        auto& [setup, list] = shown;
        FeedBlock(setup.view, std::vector<std::string>(100, "DRV 12:00:00,000 row"));
        QTRY_VERIFY(!list.Model().PublicationPending());
        const int last = list.model()->rowCount() - 1;
        list.setCurrentIndex(list.model()->index(5, kColumnTime));
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), last);
        QVERIFY(list.selectionModel()->isRowSelected(last));
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(list.currentIndex().row(), 0);
        QVERIFY(list.selectionModel()->isRowSelected(0));

        QScrollBar* bar = list.horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);  // the columns are wider than the list
        const QModelIndex current = list.currentIndex();
        QTest::keyClick(&list, Qt::Key_Right);
        QVERIFY(bar->value() > 0);
        QCOMPARE(list.currentIndex(), current);
        QTest::keyClick(&list, Qt::Key_Left);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(list.currentIndex(), current);
    }

    void clearDebugStartsAgainWithTheReport() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        int reportRows = int(setup.view.RowCount());
        FeedBlock(setup.view, {"DRV 12:00:00,000 one", "DRV 12:00:00,000 two"});
        list.ClearDebug();
        QTRY_VERIFY(!list.Model().PublicationPending());
        QCOMPARE(list.model()->rowCount(), reportRows);
        QCOMPARE(list.model()->data(list.model()->index(0, kColumnNumber)).toString(),
                 QString("    0"));
    }

    void logToFilePostsToggleLogToTheView() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        list.LogToFile();
        QVERIFY(setup.fileDialog.uses.empty());  // queued: nothing happened yet
        QCoreApplication::processEvents();
        QCOMPARE(setup.fileDialog.uses.size(), size_t(1));
        QVERIFY(setup.fileDialog.uses[0] == FileDialogUse::LogFile);
    }

    // Rows in the list's column order, a header on every page, the page number below, long
    // texts cut at the page's edge.
    void printsRowsToPdf() {
        QTemporaryDir folder;
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        std::vector<std::string> lines;
        for (int index = 0; index < 150; ++index) {
            lines.push_back("DRV 12:00:00," + std::to_string(100 + index) + " row " +
                            std::to_string(index));
        }
        lines.push_back("DRV 12:00:01,000 LONGSTART " + std::string(400, 'x') + " LONGEND");
        FeedBlock(setup.view, lines);
        list.horizontalHeader()->moveSection(3, 1);  // "#", "Text", "Time", "Module"

        QString pdf = folder.filePath("list.pdf");
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, pdf);
        QVERIFY(list.PrintTo(printer));

        int pages = PdfPageCount(pdf);
        int rows = int(setup.view.RowCount());
        QVERIFY2(pages >= 3, qPrintable(QString("%1 pages for %2 rows").arg(pages).arg(rows)));
        QRegularExpression header("#\\s+Text\\s+Time\\s+Module");
        for (int page = 1; page <= pages; ++page) {
            QString text = PdfPageText(pdf, page);
            QVERIFY2(header.match(text).hasMatch(), qPrintable(text.left(300)));
            QVERIFY(text.contains(QString("Page %1 of %2").arg(page).arg(pages)));
        }
        QString first = PdfPageText(pdf, 1);
        QString last = PdfPageText(pdf, pages);
        QVERIFY(first.contains("Korvix"));  // the report's own rows come first
        QVERIFY(last.contains("row 149"));
        QVERIFY(last.contains("LONGSTART"));
        QVERIFY(!last.contains("LONGEND"));
        // The row's cells in the list's order: text before time.
        QVERIFY(QRegularExpression("row 149\\s+12:00:00,249\\s+DRV").match(last).hasMatch());

        QString pictures = ScreenshotFolder();
        if (!pictures.isEmpty()) {
            QFile::copy(pdf, pictures + "/print.pdf");
            QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", pdf,
                                           pictures + "/print-page"});
        }
    }

    // A page range chosen in the print dialog prints only those pages, numbered as in the
    // whole printout.
    void printsTheChosenPages() {
        QTemporaryDir folder;
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        FeedBlock(setup.view, std::vector<std::string>(200, "DRV 12:00:00,000 row"));
        QString all = folder.filePath("all.pdf");
        QString second = folder.filePath("second.pdf");
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, all);
        QVERIFY(list.PrintTo(printer));
        int pages = PdfPageCount(all);
        QVERIFY(pages >= 3);

        PdfPrinter(printer, second);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        QVERIFY(list.PrintTo(printer));
        QCOMPARE(PdfPageCount(second), 1);
        QVERIFY(PdfPageText(second, 1).contains(QString("Page 2 of %1").arg(pages)));
    }

    void printFailureBecomesAnOwnRow() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        QPrinter printer;
        PdfPrinter(printer, "/nonexistent-folder/list.pdf");
        QVERIFY(!list.PrintTo(printer));
        RowView last = setup.view.Row(setup.view.RowCount() - 1);
        QCOMPARE(last.Text(kColumnText),
                 std::string_view("Printing to /nonexistent-folder/list.pdf has failed !"));
        QVERIFY(last.Kind() == RowKind::Other);
        QTRY_COMPARE(list.model()->rowCount(), int(setup.view.RowCount()));
    }

    // File, Print: the print dialog offers "Preview...", which shows the preview.
    void previewIsReachableFromThePrintDialog() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        list.OnInitialUpdate(nullptr);
        bool sawPrintDialog = false;
        bool sawPreview = false;
        WhenModalShown([&](QWidget& dialog) {
            sawPrintDialog = qobject_cast<QPrintDialog*>(&dialog) != nullptr;
            QPushButton* preview = nullptr;
            for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
                if (button->text() == "Preview...") preview = button;
            }
            if (preview == nullptr) {
                dialog.close();
                return;
            }
            WhenModalShown([&](QWidget& next) {
                sawPreview = qobject_cast<QPrintPreviewDialog*>(&next) != nullptr;
                next.close();
            });
            preview->click();
        });
        list.Print();
        QVERIFY(sawPrintDialog);
        QVERIFY(sawPreview);
    }
};

}  // namespace traceview::testing

QTEST_MAIN(traceview::testing::TraceListWidgetTest)
#include "trace_list_widget_test.moc"
