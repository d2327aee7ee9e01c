// The main frame's stored settings with the real monitor: placement and "MainStyle" over a
// close and a new start in each window state, the list font, and settings files that hold
// what no window wrote.
#include <QFontDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>

#include "frame_fixture.h"
#include "list_test_support.h"
#include "mainwindow/gui/font_conversion.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// The placement a profile without stored values opens at, as checked by the first test.
const QRect kDefaultRect(100, 100, 500, 300);

// Reads the four stored placement keys; a key that is missing or not a number gives 0 through
// toInt.
QRect Placement(const FrameFixture& fixture) {
    return QRect(fixture.Stored("MainLeft").toInt(), fixture.Stored("MainTop").toInt(),
                 fixture.Stored("MainWidth").toInt(), fixture.Stored("MainHeight").toInt());
}

// pos() is the window's top-left including its frame, and size() excludes the frame. This is the
// same pairing that is compared with the stored MainLeft, MainTop, MainWidth and MainHeight.
QRect WindowRect(const QWidget& window) {
    return QRect(window.pos(), window.size());
}

// Stored keys take the form group/key, so this keeps only the font keys of the Terv group.
QStringList FontKeys(const QStringList& keys) {
    return keys.filter(QRegularExpression(QStringLiteral("^Terv/Font")));
}

}  // namespace

// Each test starts the frame through the fixture, often stops it and starts it again, and then
// checks what was stored and what the new window shows.
class FrameSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Unlike the screenshot test, nothing is skipped and no settings file is written here, so
    // every test starts from an empty profile unless it writes one itself.
    void init() {
        fixture_ = std::make_unique<FrameFixture>();
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
    }
    void cleanup() { fixture_.reset(); }

    void emptyProfileOpensAtTheDefaultsShownNormally() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QCOMPARE(WindowRect(*frame), kDefaultRect);
        QCOMPARE(frame->windowState(), Qt::WindowNoState);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Korvix"));
        QVERIFY(!frame->windowIcon().isNull());
        // A null frame font means no font was chosen, and the list then uses the application's
        // default font for it.
        QCOMPARE(frame->GetFrameFont(), nullptr);
        QCOMPARE(frame->List().ListFont(), QApplication::font(&frame->List()));
        QVERIFY(frame->View().RowCount() > 0);  // the system report

        // Stop closes the frame, and closing stores the settings that are checked below.
        fixture_->Stop();
        QCOMPARE(fixture_->Stored("MainStyle").toInt(), 0);
        QCOMPARE(Placement(*fixture_), kDefaultRect);
        // No font was chosen, so no font key may be written.
        QCOMPARE(FontKeys(fixture_->StoredKeys()), QStringList());
        QVERIFY(fixture_->Stored("Column3").isValid());  // the columns were stored first
    }

    void normalCloseStoresThePlacementAndReopensThere() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // Setting the position and size separately matches how WindowRect reads them back.
        const QRect moved(30, 40, 640, 420);
        frame->move(moved.topLeft());
        frame->resize(moved.size());
        fixture_->Stop();
        QCOMPARE(Placement(*fixture_), moved);

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QCOMPARE(WindowRect(*frame), moved);
        QCOMPARE(frame->windowState(), Qt::WindowNoState);
    }

    void maximizedCloseKeepsTheLastNormalRectangle() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        const QRect normal(20, 30, 600, 350);
        frame->move(normal.topLeft());
        frame->resize(normal.size());
        // This first close stores the normal rectangle that the maximized run must keep.
        fixture_->Stop();

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        frame->showMaximized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMaximized(); }));
        fixture_->Stop();
        // The close while maximized stores MainStyle 1 but leaves the placement at the earlier
        // normal rectangle.
        QCOMPARE(fixture_->Stored("MainStyle").toInt(), 1);
        QCOMPARE(Placement(*fixture_), normal);

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->isMaximized());
        // On reopening maximized, the normal geometry is the stored rectangle, so restoring the
        // window returns it there.
        QCOMPARE(frame->normalGeometry().topLeft(), normal.topLeft());
        QCOMPARE(frame->normalGeometry().size(), normal.size());
    }

    void minimizedCloseWritesOnlyMainStyle() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        frame->showMaximized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMaximized(); }));
        fixture_->Stop();
        QCOMPARE(fixture_->Stored("MainStyle").toInt(), 1);
        // The docking layout is read with "Korvix" as a second argument, apart from the Terv keys.
        // It must already be non-empty here, so the final comparison really tests that it was
        // kept.
        const QByteArray layout = fixture_->Stored("State", "Korvix").toByteArray();
        QVERIFY(!layout.isEmpty());

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // Hiding the toolbar and moving the window change both the layout and the position before
        // the minimized close.
        frame->ToolBar().hide();  // a layout change that a minimized close must not store
        frame->move(7, 8);
        frame->showMinimized();
        QVERIFY(fixture_->WaitFor([&] { return frame->isMinimized(); }));
        fixture_->Stop();

        // After the minimized close, MainStyle is 0 even though the run before stored 1, MainLeft
        // and MainTop are absent, and the layout is unchanged.
        QCOMPARE(fixture_->Stored("MainStyle").toInt(), 0);
        QVERIFY(!fixture_->Stored("MainLeft").isValid());
        QVERIFY(!fixture_->Stored("MainTop").isValid());
        QCOMPARE(fixture_->Stored("State", "Korvix").toByteArray(), layout);
    }

    void toolbarAndStatusBarStayHiddenAcrossRuns() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        // Each trigger toggles the bar's visibility; the second run triggers both again to show
        // them.
        frame->Actions().toolBar->trigger();
        frame->Actions().statusBar->trigger();
        QVERIFY(frame->ToolBar().isHidden());
        fixture_->Stop();

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->ToolBar().isHidden());
        QVERIFY(frame->statusBar()->isHidden());
        frame->Actions().toolBar->trigger();
        frame->Actions().statusBar->trigger();
        fixture_->Stop();

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->ToolBar().isVisible());
        QVERIFY(frame->statusBar()->isVisible());
    }

    void fontWithA31CharacterFaceComesBackUnchanged() {
        const QString face = QStringLiteral("Korvix Test Face 31 Characters!");
        // Guards the test's premise that the face name has exactly 31 characters.
        QCOMPARE(face.size(), 31);
        fixture_->WriteSettingsFile("[Terv]\nFontFaceName=" + face.toUtf8() +
                                    "\nFontHeight=-15\nFontWeight=700\nFontItalic=1\n"
                                    "FontCharSet=238\nFontPitchAndFamily=49\nFontQuality=5\n");
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->GetFrameFont() != nullptr);
        QCOMPARE(frame->GetFrameFont()->family(), face);
        const QFont list = frame->List().ListFont();
        // The stored height of -15 becomes a pixel size of 15, and weight 700 reads back as
        // QFont::Bold.
        QCOMPARE(list.pixelSize(), 15);
        QCOMPARE(list.weight(), QFont::Bold);
        QVERIFY(list.italic());
        // The menu bar keeps its own font, so the chosen font reaches only the list.
        QVERIFY(frame->menuBar()->font() != list);  // only the list takes it
        fixture_->Stop();

        QCOMPARE(fixture_->Stored("FontFaceName").toString(), face);
        QCOMPARE(fixture_->Stored("FontHeight").toInt(), -15);
        QCOMPARE(fixture_->Stored("FontWeight").toInt(), 700);
        QCOMPARE(fixture_->Stored("FontItalic").toInt(), 1);
        QCOMPARE(fixture_->Stored("FontCharSet").toInt(), 238);
        QCOMPARE(fixture_->Stored("FontPitchAndFamily").toInt(), 49);
        QCOMPARE(fixture_->Stored("FontQuality").toInt(), 5);
        // Seven values were written, but after the close fourteen Terv/Font keys are stored.
        QCOMPARE(FontKeys(fixture_->StoredKeys()).size(), 14);
    }

    void setFontOkAppliesToTheListAndIsStoredAtClose() {
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        const QFont menuFont = frame->menuBar()->font();
        QFont chosen(QStringLiteral("DejaVu Sans Mono"));
        chosen.setPointSize(12);
        chosen.setWeight(QFont::Bold);
        traceview::testing::WhenModalShown([&](QWidget& dialog) {
            auto* fontDialog = qobject_cast<QFontDialog*>(&dialog);
            QVERIFY(fontDialog != nullptr);
            // The dialog must be Qt's own widget; only then can this handler set its font and
            // accept it.
            QVERIFY(fontDialog->testOption(QFontDialog::DontUseNativeDialog));
            fontDialog->setCurrentFont(chosen);
            fontDialog->accept();
        });
        frame->Actions().setFont->trigger();

        // The list takes a pixel size; if PixelsForPoints gives 16 for 12 points, FontHeight is
        // stored as -16.
        const int pixels = mainwindow::PixelsForPoints(12, frame->logicalDpiY());
        QVERIFY(frame->GetFrameFont() != nullptr);
        QCOMPARE(frame->List().ListFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(frame->List().ListFont().pixelSize(), pixels);
        QCOMPARE(frame->List().ListFont().weight(), QFont::Bold);
        QCOMPARE(frame->menuBar()->font(), menuFont);
        // Nothing is stored before the close.
        QCOMPARE(FontKeys(fixture_->StoredKeys()), QStringList());
        fixture_->Stop();

        QCOMPARE(fixture_->Stored("FontFaceName").toString(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(fixture_->Stored("FontHeight").toInt(), -pixels);
        QCOMPARE(fixture_->Stored("FontWeight").toInt(), 700);

        frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->List().ListFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(frame->List().ListFont().pixelSize(), pixels);
    }

    void setFontStartsAtTheCurrentFontAndCancelChangesNothing() {
        fixture_->WriteSettingsFile("[Terv]\nFontFaceName=DejaVu Serif\nFontHeight=-20\n");
        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        const QFont before = frame->List().ListFont();
        QFont shown;
        traceview::testing::WhenModalShown([&](QWidget& dialog) {
            auto* fontDialog = qobject_cast<QFontDialog*>(&dialog);
            QVERIFY(fontDialog != nullptr);
            // The font the dialog opens with is recorded before the test changes it, so it
            // reflects the list's current font.
            shown = fontDialog->currentFont();
            fontDialog->setCurrentFont(QFont(QStringLiteral("DejaVu Sans Mono"), 30));
            fontDialog->reject();
        });
        frame->Actions().setFont->trigger();
        QCOMPARE(shown.family(), QStringLiteral("DejaVu Serif"));
        // Converting the dialog's point size back to pixels must give the stored height of 20.
        QCOMPARE(mainwindow::PixelsForPoints(shown.pointSizeF(), frame->logicalDpiY()), 20);
        // Rejecting the dialog leaves both the list font and the frame font as they were before.
        QCOMPARE(frame->List().ListFont(), before);
        QCOMPARE(frame->GetFrameFont()->family(), QStringLiteral("DejaVu Serif"));
    }

    void badSettingsOpenTheWindowWithDefaultsOrClampedValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("maximized");
        // Each row gives the file content, the rectangle expected, whether the window is
        // maximized, and the list's font family.
        QTest::addColumn<QString>("fontFamily");  // empty: the list's default font

        QByteArray binary(512, '\0');
        // The bytes come from a fixed formula, so the garbage is the same on every run.
        for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 37 + 11) % 256);
        QTest::newRow("binary garbage") << binary << kDefaultRect << false << QString();
        QTest::newRow("words for numbers")
            << QByteArray(
                   "[Terv]\nMainLeft=left\nMainTop=0x10\nMainWidth=5e2\nMainHeight=\n"
                   "MainStyle=yes\n")
            << kDefaultRect << false << QString();
        // Out-of-range numbers and MainStyle 7 all fall back to the default placement, and the
        // window is not maximized.
        QTest::newRow("negative and huge")
            << QByteArray(
                   "[Terv]\nMainLeft=-99999999\nMainTop=99999999999\nMainWidth=-5\n"
                   "MainHeight=2147483647\nMainStyle=7\n")
            << kDefaultRect << false << QString();
        // Placement is not clamped to the screen: a rectangle off screen is used as stored.
        QTest::newRow("off screen where the user left it")
            << QByteArray("[Terv]\nMainLeft=5000\nMainTop=-3000\nMainWidth=300\nMainHeight=200\n")
            << QRect(5000, -3000, 300, 200) << false << QString();
        // Keys outside the Terv group are ignored, including a style and a font face.
        QTest::newRow("missing group")
            << QByteArray("[Other]\nMainLeft=10\nMainStyle=1\nFontFaceName=DejaVu Serif\n")
            << kDefaultRect << false << QString();
        QTest::newRow("maximized")
            << QByteArray("[Terv]\nMainStyle=1\n") << kDefaultRect << true << QString();
        // The face name is cut to its first 31 characters.
        QTest::newRow("200 character face name")
            << QByteArray("[Terv]\nFontFaceName=" + QByteArray(200, 'x') + "\nFontHeight=-14\n")
            << kDefaultRect << false << QString(31, u'x');
        QTest::newRow("face name with commas")
            << QByteArray("[Terv]\nFontFaceName=DejaVu Sans, Mono\nFontHeight=-14\n")
            << kDefaultRect << false << QStringLiteral("DejaVu Sans, Mono");
        // A height of INT_MIN gives no frame font, and the list keeps its default font.
        QTest::newRow("height no font has")
            << QByteArray("[Terv]\nFontFaceName=DejaVu Serif\nFontHeight=-2147483648\n")
            << kDefaultRect << false << QString();
        QTest::newRow("unreadable docking layout")
            << QByteArray("[Korvix]\nState=@ByteArray(\\x1\\x2garbage)\nStatusBar=banana\n")
            << kDefaultRect << false << QString();
    }

    void badSettingsOpenTheWindowWithDefaultsOrClampedValues() {
        QFETCH(QByteArray, content);
        QFETCH(QRect, rect);
        QFETCH(bool, maximized);
        QFETCH(QString, fontFamily);
        fixture_->WriteSettingsFile(content);

        mainwindow::CMainFrame* frame = fixture_->Start();
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->isMaximized(), maximized);
        // A maximized window is checked by its normal geometry, since its actual rectangle is the
        // maximized one.
        const QRect placed = maximized ? frame->normalGeometry() : WindowRect(*frame);
        QCOMPARE(placed.topLeft(), rect.topLeft());
        QCOMPARE(placed.size(), rect.size());
        // In every row, even with an unreadable layout, the toolbar is shown.
        QVERIFY(frame->ToolBar().isVisible());
        if (fontFamily.isEmpty()) {
            QCOMPARE(frame->GetFrameFont(), nullptr);
            QCOMPARE(frame->List().ListFont(), QApplication::font(&frame->List()));
        } else {
            QCOMPARE(frame->List().ListFont().family(), fontFamily);
        }
        fixture_->Stop();
        // After any of these files, the close still stores MainStyle.
        QVERIFY(fixture_->Stored("MainStyle").isValid());
    }

  private:
    // Created in init and destroyed in cleanup, so each test function and each data row has its
    // own fixture.
    std::unique_ptr<FrameFixture> fixture_;
};

}  // namespace mainwindowtest

// The moc include supplies the meta-object code for the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(mainwindowtest::FrameSettingsTest)
#include "frame_settings_test.moc"
