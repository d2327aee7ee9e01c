// The trace list's dialogs: Buffersize (141), Highlight (143), Information (100) and the file
// dialogs, driven as a user would.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "list_test_support.h"
#include "traceview/gui/about_dialog.h"
#include "traceview/gui/buffer_size_dialog.h"
#include "traceview/gui/highlight_dialog.h"
#include "traceview/gui/qt_file_dialog.h"
#include "traceview/gui/trace_list_widget.h"
#include "traceview/product_version.h"

namespace traceview::testing {
namespace {

// Searches every descendant button for an exact text match and returns the first one found, or
// nullptr, so callers can also use it to test whether a button exists.
QPushButton* ButtonNamed(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

void Click(QWidget& dialog, const QString& text) {
    QPushButton* button = ButtonNamed(dialog, text);
    // On failure QVERIFY2 returns from this helper only, so nothing is clicked and the failure is
    // recorded under the button's text; the calling test goes on.
    QVERIFY2(button != nullptr, qPrintable(text));
    button->click();
}

// A list holding exactly rows rows: the report's and then driver rows, within that cap.
void FillTo(ListSetup& setup, int rows) {
    // This runs before the cap and the feed, so any rows it adds are trimmed by the same cap as
    // the driver rows that follow.
    setup.view.OnInitialUpdate();
    setup.view.SetMaxLines(rows);
    // Feeds rows identical driver lines; with the cap already at rows, the view keeps exactly rows
    // of them.
    FeedBlock(setup.view, std::vector<std::string>(size_t(rows), "DRV 12:00:00,000 row"));
}

}  // namespace

// Each slot builds its own dialog or ListSetup, so no state is shared between slots. Dialogs that
// list methods open run modally, so WhenModalShown must be armed before the call that opens them.
class TraceListDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void bufferSizeStartsWithTheCapSelectedAndFocused() {
        BufferSizeDialog dialog(10000);
        QCOMPARE(dialog.windowTitle(), QString("Buffersize"));
        QVERIFY(dialog.findChild<QLabel*>()->text() == "Max. number of lines:");
        dialog.show();
        // Waiting for exposure comes before the selection and focus checks, because a window is
        // only given focus once it is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.Field().text(), QString("10000"));
        QCOMPARE(dialog.Field().selectedText(), QString("10000"));
        QCOMPARE(dialog.focusWidget(), &dialog.Field());
        QVERIFY(ButtonNamed(dialog, "OK") && ButtonNamed(dialog, "Cancel"));
    }

    // A six-digit entry stops at five digits (123456 shows 12345), and non-digits are refused one
    // key at a time (1a-2 3+ leaves 123). Leading zeros stay in the text but not in the value (007
    // gives 7), and an empty field reads as 0.
    void bufferSizeTakesAtMostFiveDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("cap");
        QTest::newRow("digits") << "250"
                                << "250" << 250;
        QTest::newRow("six digits") << "123456"
                                    << "12345" << 12345;
        QTest::newRow("the largest") << "99999"
                                     << "99999" << 99999;
        QTest::newRow("letters and signs dropped") << "1a-2 3+"
                                                   << "123" << 123;
        QTest::newRow("leading zeros") << "007"
                                       << "007" << 7;
        QTest::newRow("empty gives 0") << ""
                                       << "" << 0;
    }

    void bufferSizeTakesAtMostFiveDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, cap);
        BufferSizeDialog dialog(10000);
        dialog.show();
        // The whole text is selected, so typing replaces it.
        QTest::keyClick(&dialog.Field(), Qt::Key_Delete);
        // keyClicks sends one key per character, so the field's validation sees each keystroke as
        // typing would.
        QTest::keyClicks(&dialog.Field(), typed);
        QCOMPARE(dialog.Field().text(), shown);
        // MaxLines reads the shown text, not the typed one, so 123456 yields 12345.
        QCOMPARE(dialog.MaxLines(), cap);
    }

    void bufferSizeOkSetsTheCapAndTrimsAtOnce() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        FillTo(setup, 8);
        QTRY_VERIFY(!list.Model().PublicationPending());
        QCOMPARE(list.model()->rowCount(), 8);
        // Row 3's number is kept so the trim can be checked by which row survives, not just by how
        // many.
        std::string fourth(setup.view.Row(3).Text(kColumnNumber));
        // The field opens with 8 fully selected, so typing 5 replaces it. The timer fires inside
        // SetMaxLines' modal loop.
        WhenModalShown([](QWidget& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(), "5");
            Click(dialog, "OK");
        });
        list.SetMaxLines();
        QCOMPARE(setup.view.MaxLines(), 5);
        QCOMPARE(setup.view.RowCount(), size_t(5));  // trimmed at once, the 3 oldest gone
        // The model catches up only when its publication runs, so this waits, while the view
        // already holds 5.
        QTRY_COMPARE(list.model()->rowCount(), 5);
        // With a cap of 5, 8 - 5 = 3 oldest rows are gone, so the former row 3 is now row 0.
        QCOMPARE(std::string(setup.view.Row(0).Text(kColumnNumber)), fourth);
    }

    void bufferSizeCancelChangesNothing() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        FillTo(setup, 8);
        WhenModalShown([](QWidget& dialog) {
            // Typing 1 replaces the selected 8; Cancel must drop that, leaving both the cap and
            // the row count at 8.
            QTest::keyClicks(dialog.findChild<QLineEdit*>(), "1");
            Click(dialog, "Cancel");
        });
        list.SetMaxLines();
        QCOMPARE(setup.view.MaxLines(), 8);
        QCOMPARE(setup.view.RowCount(), size_t(8));
    }

    void highlightEnablingFollowsTheCheckBox() {
        HighlightDialog dialog(HighlightRule{});
        QCOMPARE(dialog.windowTitle(), QString("Highlight"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.focusWidget(), &dialog.EnabledBox());
        // The default rule starts disabled, so both inputs are greyed while the pattern field
        // stays visible.
        QVERIFY(!dialog.EnabledBox().isChecked());
        QVERIFY(!dialog.ColumnBox().isEnabled());
        QVERIFY(!dialog.PatternField().isEnabled());
        QVERIFY(dialog.PatternField().isVisible());
        QVERIFY(dialog.PatternField().text().isEmpty());
        QCOMPARE(dialog.ColumnBox().count(), 2);
        QCOMPARE(dialog.ColumnBox().itemText(0), QString("Module"));
        QCOMPARE(dialog.ColumnBox().itemText(1), QString("Text"));

        // Space on the focused check box toggles it, and both inputs follow each toggle in both
        // directions.
        QTest::keyClick(&dialog.EnabledBox(), Qt::Key_Space);
        QVERIFY(dialog.EnabledBox().isChecked());
        QVERIFY(dialog.ColumnBox().isEnabled());
        QVERIFY(dialog.PatternField().isEnabled());
        QTest::keyClick(&dialog.EnabledBox(), Qt::Key_Space);
        QVERIFY(!dialog.ColumnBox().isEnabled());
        QVERIFY(!dialog.PatternField().isEnabled());
    }

    // OK stores the rule, the dialog shows it again, Cancel keeps it, and the list marks rows.
    void highlightRuleRoundTrip() {
        ListSetup setup;
        TraceListWidget list(setup.view);
        FeedBlock(setup.view, {"DRV 12:00:00,000 engine started", "DRV 12:00:00,001 idle"});
        QTRY_VERIFY(!list.Model().PublicationPending());
        WhenModalShown([](QWidget& dialog) {
            dialog.findChild<QCheckBox*>()->click();
            // Index 1 is Text, by the combo order checked in highlightEnablingFollowsTheCheckBox.
            dialog.findChild<QComboBox*>()->setCurrentIndex(1);
            // The upper-case pattern still marks the row with "engine started", as the yellow
            // check below requires.
            QTest::keyClicks(dialog.findChild<QLineEdit*>(), "STARTED");
            Click(dialog, "OK");
        });
        list.Highlight();
        QVERIFY(setup.view.HighlightEnabled());
        QCOMPARE(setup.view.HighlightColumn(), int(kHighlightText));
        QCOMPARE(setup.view.HighlightPattern(), std::string("STARTED"));
        // The background is read from column 0 even though the match lies in the Text column.
        QCOMPARE(list.model()
                     ->data(list.model()->index(0, 0), Qt::BackgroundRole)
                     .value<QBrush>()
                     .color(),
                 QColor(Qt::yellow));
        // A row without a match has no background role at all, so the value is an invalid QVariant
        // rather than a default colour.
        QVERIFY(!list.model()->data(list.model()->index(1, 0), Qt::BackgroundRole).isValid());

        // Opened again it shows the rule; changes followed by Cancel are dropped.
        bool shown = false;
        // The dialog's state is captured into shown before anything changes, because the dialog is
        // gone once Highlight() returns.
        WhenModalShown([&shown](QWidget& dialog) {
            shown = dialog.findChild<QCheckBox*>()->isChecked() &&
                    dialog.findChild<QComboBox*>()->currentText() == "Text" &&
                    dialog.findChild<QLineEdit*>()->text() == "STARTED" &&
                    dialog.findChild<QLineEdit*>()->isEnabled();
            dialog.findChild<QCheckBox*>()->click();
            dialog.findChild<QLineEdit*>()->setText("idle");
            // Unchecking the box and typing "idle" followed by Cancel must leave the rule enabled
            // with STARTED.
            Click(dialog, "Cancel");
        });
        list.Highlight();
        QVERIFY(shown);
        QVERIFY(setup.view.HighlightEnabled());
        QCOMPARE(setup.view.HighlightPattern(), std::string("STARTED"));

        // Switched off with OK: nothing is marked, the pattern stays for next time.
        WhenModalShown([](QWidget& dialog) {
            // The box was left checked, so this click turns it off; OK then stores disabled but
            // keeps the pattern.
            dialog.findChild<QCheckBox*>()->click();
            Click(dialog, "OK");
        });
        list.Highlight();
        QVERIFY(!setup.view.HighlightEnabled());
        QCOMPARE(setup.view.HighlightPattern(), std::string("STARTED"));
        // With highlighting off, even the row that matches gets no background.
        QVERIFY(!list.model()->data(list.model()->index(0, 0), Qt::BackgroundRole).isValid());
    }

    void aboutBoxFields() {
        FakeMachine machine;
        AboutDialog dialog(machine);
        QCOMPARE(dialog.windowTitle(), QString("Information"));
        QCOMPARE(dialog.FieldText("version"),
                 QString::fromStdString("Version: " + ProductVersion()));
        QCOMPARE(dialog.FieldText("copyright"), QString::fromStdString(LegalCopyright()));
        QCOMPARE(dialog.FieldText("os"), QString::fromStdString(machine.os));
        QCOMPARE(dialog.FieldText("bios"), QString("1.2.3 [01/02/2023]"));
        QCOMPARE(dialog.FieldText("memory"), QString("8388608 KB"));
        QCOMPARE(dialog.FieldText("processorsLabel"), QString("Processors (1):"));
        QCOMPARE(dialog.FieldText("processors"), QString::fromStdString(machine.processors[0]));
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        for (const char* label : {"Operating System:", "BIOS:", "Physical Memory:"}) {
            QVERIFY2(labels.contains(label), label);
        }
        bool hasIcon = false;
        // Passes if any label carries a non-null pixmap; which label holds it is not checked.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        QVERIFY(hasIcon);
        // The box has no push buttons, so keys are the way to close it, as
        // aboutBoxClosesWithEscapeOrEnter checks.
        QVERIFY(dialog.findChildren<QPushButton*>().isEmpty());
    }

    void aboutBoxGrowsWithTheProcessors() {
        FakeMachine machine;
        int lastHeight = 0;
        // Heights must rise strictly over 0, 1, 2 and 8 processors, and lastHeight starts at 0, so
        // even the empty list needs a positive height.
        for (int count : {0, 1, 2, 8}) {
            machine.processors.assign(size_t(count), "GenuineIntel Intel(R) Xeon(R)");
            AboutDialog dialog(machine);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY2(dialog.height() > lastHeight, qPrintable(QString::number(count)));
            lastHeight = dialog.height();
            QCOMPARE(dialog.FieldText("processorsLabel"), QString("Processors (%1):").arg(count));
            if (count == 2) {
                // Processors are numbered from 1, one per line, with no line feed after the last
                // one.
                QCOMPARE(dialog.FieldText("processors"),
                         QString("1: GenuineIntel Intel(R) Xeon(R)\n"
                                 "2: GenuineIntel Intel(R) Xeon(R)"));
            }
        }
    }

    void aboutBoxClosesWithEscapeOrEnter_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void aboutBoxClosesWithEscapeOrEnter() {
        QFETCH(int, key);
        FakeMachine machine;
        AboutDialog dialog(machine);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The key is stored as an int in the data table and cast back to Qt::Key here; each of
        // Escape, Return and Enter must hide the box.
        QTest::keyClick(&dialog, Qt::Key(key));
        QVERIFY(!dialog.isVisible());
    }

    void fileDialogOptionsByUse_data() {
        QTest::addColumn<int>("use");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("asksToReplace");
        // LogFile and Save both accept any name in save mode, but only Save confirms replacing a
        // file; Open requires an existing file.
        QTest::newRow("log file") << int(FileDialogUse::LogFile) << true << false;
        QTest::newRow("save") << int(FileDialogUse::Save) << true << true;
        QTest::newRow("open") << int(FileDialogUse::Open) << false << false;
    }

    void fileDialogOptionsByUse() {
        QFETCH(int, use);
        QFETCH(bool, save);
        QFETCH(bool, asksToReplace);
        QFileDialog dialog;
        SetUpFileDialog(dialog, FileDialogOptionsFor(FileDialogUse(use)));
        // The Qt widget dialog is used for these uses, which is what lets fileDialogAnswers find
        // its fileNameEdit by object name.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(dialog.fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Asking before replacing is tested as the absence of DontConfirmOverwrite.
        QCOMPARE(!dialog.testOption(QFileDialog::DontConfirmOverwrite), asksToReplace);
        QCOMPARE(dialog.nameFilters(), QStringList({"Nxb Log Files (*.nxb)", "All Files (*.*)"}));
        // This default suffix is why a bare "trace" comes back as trace.nxb in fileDialogAnswers.
        QCOMPARE(dialog.defaultSuffix(), QString("nxb"));
    }

    // A name typed without extension gets ".nxb"; Cancel answers nothing.
    void fileDialogAnswers() {
        QTemporaryDir folder;
        QtFileDialog files;
        WhenModalShown([&folder](QWidget& dialog) {
            // Typed as a user types it: selectFile() leaves the name box alone once the box
            // has the focus, which depends on when the window manager activated the dialog.
            // The whole path, so the answer does not hang on the folder view's loading.
            auto* nameBox = dialog.findChild<QLineEdit*>("fileNameEdit");
            // If the name box is missing, the dialog is rejected so that Choose returns and the
            // has_value check fails, instead of the test hanging in exec().
            if (nameBox == nullptr) return static_cast<QDialog&>(dialog).reject();
            nameBox->setText(folder.filePath("trace"));
            static_cast<QDialog&>(dialog).accept();
        });
        std::optional<std::string> chosen =
            files.Choose(FileDialogUse::LogFile, FileDialogOptionsFor(FileDialogUse::LogFile));
        QVERIFY(chosen.has_value());
        // The typed folder/trace plus the default suffix nxb gives the expected path.
        QCOMPARE(QString::fromStdString(*chosen), folder.filePath("trace.nxb"));

        WhenModalShown([](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
        // Rejecting the dialog makes Choose return an empty optional, so the negation is true.
        QVERIFY(!files.Choose(FileDialogUse::Open, FileDialogOptionsFor(FileDialogUse::Open)));
    }
};

}  // namespace traceview::testing

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot, with each _data
// slot supplying rows to the slot of the same name.
QTEST_MAIN(traceview::testing::TraceListDialogsTest)
#include "trace_list_dialogs_test.moc"
