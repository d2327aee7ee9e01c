// The main frame's menu, keys, toolbar and status bar with the real monitor: every item's
// text and separators, every key and what each command does.
#include <QAbstractPrintDialog>
#include <QClipboard>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include "frame_fixture.h"
#include "list_test_support.h"
#include "mainwindow/gui/frame_status_bar.h"
#include "mainwindow/gui/input_panel.h"
#include "traceview/gui/find_bar.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

// Looks up the menu by its exact title, including the & mnemonic. It returns nullptr when no title
// matches, which callers check with QVERIFY.
QMenu* MenuTitled(QMenuBar& menuBar, const QString& title) {
    for (QAction* action : menuBar.actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

// The items of a menu as their texts, "-" for a separator.
QStringList ItemTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

using ActionOf = QAction* mainwindow::FrameActions::*;

// What a command does, seen from outside the frame.
enum class Effect {
    FileChoice,  // asks the file dialog for this use
    Dialog,      // opens a modal dialog of this class
    ClearDebug,
    Scrolling,
    ToolBar,
    StatusBar,
    NewDocument,
    Exit,
};

// This is one row per command. use is only compared for FileChoice effects and dialogClass only
// for Dialog effects; the rest keep their defaults.
struct CommandCase {
    const char* name;
    ActionOf action;
    QKeySequence key;  // empty: through the menu item
    Effect effect;
    traceview::FileDialogUse use = traceview::FileDialogUse::Open;
    // This is matched with QObject::inherits, so a subclass of the named class also passes.
    const char* dialogClass = "";
};

// Other tests address rows by index (0 Open, 8 About, 9 Clear Debug, 10 Scrolling, 11 and 12 the
// bars, 13 New, 14 Exit), so inserting a row shifts them; appending at the end does not. Each row
// with a non-empty key also gets a by-key run in commandsDoWhatTheySay.
const CommandCase kCommands[] = {
    {"Open", &mainwindow::FrameActions::open, QKeySequence(Qt::CTRL | Qt::Key_O),
     Effect::FileChoice, traceview::FileDialogUse::Open},
    {"Save", &mainwindow::FrameActions::save, QKeySequence(Qt::CTRL | Qt::Key_S),
     Effect::FileChoice, traceview::FileDialogUse::Save},
    {"Save As",
     &mainwindow::FrameActions::saveAs,
     {},
     Effect::FileChoice,
     traceview::FileDialogUse::Save},
    {"Log to file",
     &mainwindow::FrameActions::logToFile,
     {},
     Effect::FileChoice,
     traceview::FileDialogUse::LogFile},
    {"Print",
     &mainwindow::FrameActions::print,
     QKeySequence(Qt::CTRL | Qt::Key_P),
     Effect::Dialog,
     {},
     "QAbstractPrintDialog"},
    {"Set Font",
     &mainwindow::FrameActions::setFont,
     QKeySequence(Qt::CTRL | Qt::Key_F),
     Effect::Dialog,
     {},
     "QFontDialog"},
    {"Set Max Lines",
     &mainwindow::FrameActions::setMaxLines,
     QKeySequence(Qt::CTRL | Qt::Key_L),
     Effect::Dialog,
     {},
     "traceview::BufferSizeDialog"},
    {"Highlight",
     &mainwindow::FrameActions::highlight,
     {},
     Effect::Dialog,
     {},
     "traceview::HighlightDialog"},
    {"About", &mainwindow::FrameActions::about, {}, Effect::Dialog, {}, "traceview::AboutDialog"},
    {"Clear Debug", &mainwindow::FrameActions::clearDebug, {}, Effect::ClearDebug},
    {"Scrolling", &mainwindow::FrameActions::scrolling, {}, Effect::Scrolling},
    {"Symbolleiste", &mainwindow::FrameActions::toolBar, {}, Effect::ToolBar},
    {"Statusleiste", &mainwindow::FrameActions::statusBar, {}, Effect::StatusBar},
    {"New", &mainwindow::FrameActions::newDocument, QKeySequence(Qt::CTRL | Qt::Key_N),
     Effect::NewDocument},
    {"Exit", &mainwindow::FrameActions::exit, {}, Effect::Exit},
    {"Highlight Rules",
     &mainwindow::FrameActions::highlightRules,
     {},
     Effect::Dialog,
     {},
     "traceview::HighlightRulesDialog"},
};

// This is the widget the tool bar created for the action. qobject_cast gives nullptr if that
// widget is not a QToolButton.
QToolButton* ToolButtonOf(QToolBar& toolBar, QAction* action) {
    return qobject_cast<QToolButton*>(toolBar.widgetForAction(action));
}

// Counts exact matches in the text column only, scanning every row.
size_t CountRowsWithText(traceview::CKorvixView& view, std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText) == text) ++count;
    return count;
}

// Whether a row's text ends with text (a module the registry does not know yet shows its
// whole line as the text).
bool HasRowEndingWith(traceview::CKorvixView& view, std::string_view text) {
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText).ends_with(text)) return true;
    return false;
}

}  // namespace

// Each slot runs against a fresh fixture and frame built by init and dropped by cleanup.
class FrameCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        fixture_ = std::make_unique<FrameFixture>();
        // A setup problem fails the test with the fixture's own message rather than a bare false.
        QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
        frame_ = fixture_->Start();
        QVERIFY(frame_ != nullptr);
        // The frame must be the active window so that key sequences sent to it reach its
        // shortcuts.
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_));
    }
    // Destroying the fixture after each test function means no state carries over into the next
    // init.
    void cleanup() { fixture_.reset(); }

    // Texts are compared literally, mnemonics and tab-separated shortcut text included. The File
    // menu shows "Strg+" while Edit shows "Ctrl+", so the texts do not come from one shared
    // shortcut formatter.
    void menusHoldTheirItemsInOrder_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "&File"
                              << QStringList{"&Open...\tStrg+O",
                                             "&Save\tStrg+S",
                                             "Save &As...",
                                             "-",
                                             "Log to file...",
                                             "-",
                                             "&Print...\tStrg+P",
                                             "-",
                                             "E&xit"};
        QTest::newRow("Edit") << "&Edit"
                              << QStringList{"Set &Font...\tCtrl+F",
                                             "Set Max. &Lines\tCtrl+L",
                                             "-",
                                             "&Clear Debug",
                                             "-",
                                             "Scrolling",
                                             "Pause",
                                             "Highlight...",
                                             "Highlight Rules...",
                                             "-",
                                             "Find...\tCtrl+Shift+F",
                                             "Find Next\tF3",
                                             "Find Previous\tShift+F3"};
        QTest::newRow("View") << "&View"
                              << QStringList{"&Symbolleiste", "S&tatusleiste", "Input", "Modules",
                                             "Filter"};
        QTest::newRow("?") << "&?" << QStringList{"&About Korvix..."};
    }
    void menusHoldTheirItemsInOrder() {
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QMenu* menu = MenuTitled(*frame_->menuBar(), title);
        QVERIFY(menu != nullptr);
        QCOMPARE(ItemTexts(*menu), items);
    }

    // Exactly these four titles, in this order, with nothing before or after.
    void menuBarHasFourMenus() {
        QStringList titles;
        for (QAction* action : frame_->menuBar()->actions()) titles << action->text();
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&View", "&?"}));
    }

    // index points into kCommands. An empty status means the action must have no status tip at
    // all; an empty tip skips the tooltip check.
    void commandsHaveTheirKeysStatusTextsAndTips_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tip");
        auto row = [](const char* name, int index, QKeySequence key, const char* status,
                      const char* tip) {
            QTest::newRow(name) << index << key << QString::fromUtf8(status)
                                << QString::fromUtf8(tip);
        };
        row("Open", 0, Qt::CTRL | Qt::Key_O, "Öffnet ein bestehendes Dokument.", "Öffnen");
        row("Save", 1, Qt::CTRL | Qt::Key_S, "Speichert das aktive Dokument.", "Speichern");
        row("Save As", 2, {}, "Speichert das aktive Dokument unter neuem Namen.",
            "Speichern unter");
        row("Print", 4, Qt::CTRL | Qt::Key_P, "Druckt das aktive Dokument.", "Drucken");
        row("Exit", 14, {}, "Verläßt die Anwendung; fragt, ob Dokumente gespeichert werden sollen.",
            "Beenden");
        row("Symbolleiste", 11, {}, "Blendet die Symbolleiste ein oder aus.",
            "Symbolleiste ein-/ausschalten");
        row("Statusleiste", 12, {}, "Blendet die Statusleiste ein oder aus.",
            "Statusleiste ein-/ausschalten");
        row("About", 8, {}, "Zeigt Programm-Informationen, Versionsnummer und Copyright an.",
            "Info");
        row("Set Font", 5, Qt::CTRL | Qt::Key_F, "", "");
        row("Set Max Lines", 6, Qt::CTRL | Qt::Key_L, "", "");
        row("Clear Debug", 9, {}, "", "");
        row("Scrolling", 10, {}, "", "");
        row("Log to file", 3, {}, "", "");
        row("New", 13, Qt::CTRL | Qt::Key_N, "", "");
    }
    void commandsHaveTheirKeysStatusTextsAndTips() {
        QFETCH(int, index);
        QFETCH(QKeySequence, key);
        QFETCH(QString, status);
        QFETCH(QString, tip);
        // The pointer-to-member in the command row selects the matching action from the frame's
        // action set.
        QAction* action = frame_->Actions().*kCommands[index].action;
        QCOMPARE(action->shortcut(), key);
        QCOMPARE(action->statusTip(), status);
        // QAction::toolTip() falls back to the action's text when no tooltip is set, so only tips
        // that were set explicitly are compared.
        if (!tip.isEmpty()) QCOMPARE(action->toolTip(), tip);
    }

    void toolBarHoldsItsButtonsInOrder() {
        const mainwindow::FrameActions& a = frame_->Actions();
        // A nullptr marks where a separator must stand.
        const QList<QAction*> expected{a.open,      a.save,  nullptr,      a.print, nullptr,
                                       a.scrolling, a.pause, a.clearDebug, nullptr, a.about};
        const QList<QAction*> actions = frame_->ToolBar().actions();
        // The size is checked first so the index loop below stays within both lists.
        QCOMPARE(actions.size(), expected.size());
        for (int i = 0; i < actions.size(); ++i) {
            if (expected[i] == nullptr)
                QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
            else
                QCOMPARE(actions[i], expected[i]);
        }
        // Every button needs an icon; the separators are left out of this list.
        for (QAction* action :
             {a.open, a.save, a.print, a.scrolling, a.pause, a.clearDebug, a.about})
            QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
        QCOMPARE(frame_->ToolBar().iconSize(), QSize(16, 16));
    }

    // Every command gets a run through its menu item, and commands with a key get a second run.
    // For example, Open yields "Open" and "Open by key", while Save As yields only "Save As".
    void commandsDoWhatTheySay_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("byKey");
        for (int i = 0; i < int(std::size(kCommands)); ++i) {
            QTest::newRow(kCommands[i].name) << i << false;
            if (!kCommands[i].key.isEmpty())
                QTest::newRow((std::string(kCommands[i].name) + " by key").c_str()) << i << true;
        }
    }
    void commandsDoWhatTheySay() {
        QFETCH(int, index);
        QFETCH(bool, byKey);
        const CommandCase& command = kCommands[index];
        QAction* action = frame_->Actions().*command.action;
        // The by-key path sends the sequence to the frame window, so it tests the shortcut
        // binding; the other path triggers the action directly.
        auto issue = [&] {
            if (byKey)
                QTest::keySequence(frame_, command.key);
            else
                action->trigger();
        };
        traceview::CKorvixView& view = frame_->View();
        switch (command.effect) {
            case Effect::FileChoice:
                issue();
                // The fixture's file dialog records each request. Exactly one must arrive, and it
                // must be of the command's kind.
                QVERIFY(fixture_->WaitFor([&] { return !fixture_->fileDialog.uses.empty(); }));
                QCOMPARE(fixture_->fileDialog.uses,
                         std::vector<traceview::FileDialogUse>{command.use});
                break;
            case Effect::Dialog: {
                QString shown;
                // The hook is installed before the command is issued because the modal dialog
                // blocks inside its own event loop. reject is queued so the dialog closes only
                // after this callback returns. A non-matching dialog records its real class name,
                // so a failure shows what opened.
                traceview::testing::WhenModalShown([&](QWidget& dialog) {
                    shown = dialog.inherits(command.dialogClass) ? command.dialogClass
                                                                 : dialog.metaObject()->className();
                    QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
                });
                issue();
                QVERIFY(fixture_->WaitFor([&] { return !shown.isEmpty(); }));
                QCOMPARE(shown, QString::fromLatin1(command.dialogClass));
                break;
            }
            case Effect::ClearDebug: {
                view.AppendOwnLine("before the clear");
                // This counts the rows before the appended line. The clear must leave exactly that
                // many, with the line counter equal to it; for example, 5 rows, append to 6, clear
                // back to 5.
                const size_t reportRows = view.RowCount() - 1;
                issue();
                QCOMPARE(view.RowCount(), reportRows);
                QCOMPARE(view.LineCounter(), int64_t(reportRows));
                QCOMPARE(CountRowsWithText(view, "before the clear"), size_t(0));
                break;
            }
            case Effect::Scrolling: {
                // Toggling twice checks that the view's auto-scroll, the action's check mark and
                // the tool button stay in step both ways.
                const bool before = view.AutoScroll();
                QCOMPARE(action->isChecked(), before);
                issue();
                QCOMPARE(view.AutoScroll(), !before);
                QCOMPARE(action->isChecked(), !before);
                QCOMPARE(ToolButtonOf(frame_->ToolBar(), action)->isChecked(), !before);
                issue();
                QCOMPARE(view.AutoScroll(), before);
                QCOMPARE(ToolButtonOf(frame_->ToolBar(), action)->isChecked(), before);
                break;
            }
            case Effect::ToolBar:
            case Effect::StatusBar: {
                QWidget* bar = command.effect == Effect::ToolBar
                                   ? static_cast<QWidget*>(&frame_->ToolBar())
                                   : frame_->statusBar();
                // Both bars start visible with their action checked. The first toggle hides the
                // bar and the second shows it again.
                QVERIFY(bar->isVisible() && action->isChecked());
                issue();
                QVERIFY(!bar->isVisible());
                issue();
                QVERIFY(bar->isVisible());
                break;
            }
            case Effect::NewDocument: {
                // Right after start the view holds only the report rows. New adds the report
                // again, doubling the count: for example, 4 rows become 8. The title also drops
                // the document name set just before.
                const size_t rows = view.RowCount();
                const size_t reportRows = rows;  // nothing else has arrived yet
                frame_->SetDocumentName(QStringLiteral("old.nxb"));
                issue();
                QCOMPARE(view.RowCount(), rows + reportRows);
                QCOMPARE(frame_->windowTitle(), QStringLiteral("Korvix"));
                // The connection stays registered: a module's line still arrives.
                testsupport::ChildProcess module(
                    {testsupport::kNxbEmitPath, "--name", "AFTER", "--category", "C1:one"});
                module.WriteLine("after new");
                module.CloseStdin();
                // Only the row's ending is checked, because an unknown module's row shows its
                // whole line as text.
                QVERIFY(fixture_->WaitFor([&] { return HasRowEndingWith(view, "after new"); }));
                break;
            }
            case Effect::Exit:
                issue();
                // Exit must close the frame and store 0 under "MainStyle".
                QVERIFY(fixture_->WaitFor([&] { return !frame_->isVisible(); }));
                QCOMPARE(fixture_->Stored("MainStyle").toInt(), 0);
                break;
        }
    }

    // Check marks are expected to be refreshed when a menu is opened, not only when the action
    // fires. So logging is started and the tool bar hidden without going through those actions,
    // and only then are the menus popped up.
    void checkMarksFollowTheStateWhenAMenuOpens() {
        QMenu* file = MenuTitled(*frame_->menuBar(), "&File");
        QMenu* view = MenuTitled(*frame_->menuBar(), "&View");
        // The process id in the file name keeps concurrent runs from sharing a log. The file is
        // removed before and after the test.
        const QString log = QDir::temp().filePath(
            QStringLiteral("korvix-frame-log-%1.nxb").arg(QCoreApplication::applicationPid()));
        QFile::remove(log);
        // This queues the path the file dialog will return when LogToFile asks for a log file.
        fixture_->fileDialog.answers.push_back(log.toStdString());
        frame_->List().LogToFile();
        QVERIFY(fixture_->WaitFor([&] { return frame_->View().Logging(); }));
        frame_->ToolBar().hide();  // as its own context menu would
        file->popup(QPoint(0, 0));
        QVERIFY(frame_->Actions().logToFile->isChecked());
        file->hide();
        view->popup(QPoint(0, 0));
        QVERIFY(!frame_->Actions().toolBar->isChecked());
        QVERIFY(frame_->Actions().statusBar->isChecked());
        QVERIFY(frame_->Actions().input->isEnabled() && frame_->Actions().input->isChecked());
        QVERIFY(frame_->Actions().modules->isEnabled() && frame_->Actions().modules->isChecked());
        view->hide();
        frame_->View().CloseLog();
        QFile::remove(log);
    }

    // The edit and clipboard keys and F6 have no command in this frame, yet the frame must still
    // take them.
    void keysWithoutACommandDoNothing_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X);
        QTest::newRow("Shift+Delete") << QKeySequence(Qt::SHIFT | Qt::Key_Delete);
        QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V);
        QTest::newRow("Shift+Insert") << QKeySequence(Qt::SHIFT | Qt::Key_Insert);
        QTest::newRow("Ctrl+Z") << QKeySequence(Qt::CTRL | Qt::Key_Z);
        QTest::newRow("Alt+Backspace") << QKeySequence(Qt::ALT | Qt::Key_Backspace);
        QTest::newRow("F6") << QKeySequence(Qt::Key_F6);
        QTest::newRow("Shift+F6") << QKeySequence(Qt::SHIFT | Qt::Key_F6);
    }
    void keysWithoutACommandDoNothing() {
        QFETCH(QKeySequence, key);
        traceview::TraceListWidget& list = frame_->List();
        list.setFocus();
        // A current cell and focus in the list give the keys a target there, so any copy, paste or
        // undo handling would have something to act on.
        list.setCurrentIndex(list.model()->index(0, traceview::kColumnText));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        const size_t rows = frame_->View().RowCount();
        bool taken = false;
        // Only the swallowing actions whose shortcut equals the key under test are watched; the
        // key must trigger one of them.
        for (QAction* action : frame_->Actions().keysWithoutCommand) {
            if (action->shortcut() != key) continue;
            connect(action, &QAction::triggered, this, [&taken] { taken = true; });
        }
        QTest::keySequence(frame_, key);
        QCoreApplication::processEvents();
        QVERIFY2(taken, "the key reached a widget");
        // Nothing else may follow from the key: the clipboard stays unchanged, no rows are added,
        // no modal dialog opens and the frame stays open.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
        QCOMPARE(frame_->View().RowCount(), rows);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(frame_->isVisible());
    }

    // The copy keys work wherever the focus is in the frame, but the command edit box copies
    // its own selected text.
    void copyKeysCopyTheSelectedRows_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<bool>("inEditBox");
        QTest::newRow("Ctrl+C in the list") << QKeySequence(Qt::CTRL | Qt::Key_C) << false;
        QTest::newRow("Ctrl+Insert in the list")
            << QKeySequence(Qt::CTRL | Qt::Key_Insert) << false;
        QTest::newRow("Ctrl+C in the edit box") << QKeySequence(Qt::CTRL | Qt::Key_C) << true;
    }
    void copyKeysCopyTheSelectedRows() {
        QFETCH(QKeySequence, key);
        QFETCH(bool, inEditBox);
        traceview::TraceListWidget& list = frame_->List();
        list.selectionModel()->select(
            list.model()->index(0, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // This is the expected clipboard text for row 0: the right-aligned row number "    0", the
        // time, "Korvix", then the text, separated by tabs and ending in a newline.
        const QString firstRow =
            QStringLiteral("    0\t%1\tKorvix\t%2\n")
                .arg(list.model()->index(0, traceview::kColumnTime).data().toString(),
                     list.model()->index(0, traceview::kColumnText).data().toString());
        QLineEdit& edit = frame_->Input().CommandEdit();
        // The edit box has its own selection, so Ctrl+C there must copy ".help" rather than the
        // selected list row.
        edit.setText(QStringLiteral(".help"));
        edit.selectAll();
        QWidget& focus = inEditBox ? static_cast<QWidget&>(edit) : list;
        focus.setFocus();
        // The clipboard is preset so that a key that copies nothing leaves a visible mismatch.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        QTest::keySequence(&focus, key);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 inEditBox ? QStringLiteral(".help") : firstRow);
        edit.clear();
    }

    // Ctrl+Shift+F opens the find bar below the list, F3 and Shift+F3 go between the matches
    // wherever the focus is, Escape closes the bar.
    void findKeysOpenTheBarAndGoBetweenMatches() {
        traceview::CKorvixView& view = frame_->View();
        view.AppendOwnLine("needle one");
        view.AppendOwnLine("hay");
        view.AppendOwnLine("needle two");
        traceview::TraceListWidget& list = frame_->List();
        // This waits until the model has published the appended rows; otherwise the search would
        // run over rows that are not yet shown.
        QTRY_VERIFY(!list.Model().PublicationPending());
        traceview::FindBar& bar = frame_->Find();
        QVERIFY(bar.isHidden());
        list.setFocus();
        QTest::keySequence(frame_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QVERIFY(bar.isVisible());
        // The bar must sit below the list, not over it.
        QVERIFY(bar.geometry().top() >= list.geometry().bottom());
        QTest::keyClicks(&bar.TextField(), "needle");
        auto selectedText = [&list] {
            QModelIndexList rows = list.selectionModel()->selectedRows(traceview::kColumnText);
            return rows.size() == 1 ? rows.first().data().toString() : QString();
        };
        // The first F3 is pressed while the text field has focus. The second is pressed after
        // focus moves to the list, so the keys work from either place. Shift+F3 then steps back,
        // and the summary shows match 1 of 2.
        QTest::keySequence(frame_, QKeySequence(Qt::Key_F3));
        QCOMPARE(selectedText(), QStringLiteral("needle one"));
        list.setFocus();
        QTest::keySequence(frame_, QKeySequence(Qt::Key_F3));
        QCOMPARE(selectedText(), QStringLiteral("needle two"));
        QTest::keySequence(frame_, QKeySequence(Qt::SHIFT | Qt::Key_F3));
        QCOMPARE(selectedText(), QStringLiteral("needle one"));
        QCOMPARE(bar.Summary(), QStringLiteral("1 of 2"));
        // Escape in the text field hides the whole bar.
        QTest::keyClick(&bar.TextField(), Qt::Key_Escape);
        QVERIFY(bar.isHidden());
    }

    // Buttons of commands with a tooltip show it; the monitor's own commands show none.
    void onlyButtonsWithATipShowATooltip_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Open") << 0 << QStringLiteral("Öffnen");
        QTest::newRow("About") << 8 << QStringLiteral("Info");
        QTest::newRow("Clear Debug") << 9 << QString();
        QTest::newRow("Scrolling") << 10 << QString();
    }
    void onlyButtonsWithATipShowATooltip() {
        QFETCH(int, index);
        QFETCH(QString, tip);
        QWidget* button =
            frame_->ToolBar().widgetForAction(frame_->Actions().*kCommands[index].action);
        QVERIFY(button != nullptr);
        // Hiding before and after keeps a tooltip from an earlier row from satisfying or spoiling
        // the comparison.
        QToolTip::hideText();
        const QPoint center = button->rect().center();
        // A ToolTip help event is sent straight to the button's center instead of hovering, so the
        // result does not wait on the hover timer.
        QHelpEvent event(QEvent::ToolTip, center, button->mapToGlobal(center));
        QApplication::sendEvent(button, &event);
        QCOMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }

    // "Bereit" is the idle text. Hovering a menu item shows that item's status tip, and closing
    // the menu brings back the idle text.
    void statusBarShowsTheHighlightedItemsTextElseBereit() {
        auto& status = frame_->StatusBar();
        QCOMPARE(status.MessageText(), QStringLiteral("Bereit"));
        QMenu* file = MenuTitled(*frame_->menuBar(), "&File");
        file->popup(frame_->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QTest::mouseMove(file, file->actionGeometry(frame_->Actions().saveAs).center());
        QVERIFY(fixture_->WaitFor([&] {
            return status.MessageText() ==
                   QStringLiteral("Speichert das aktive Dokument unter neuem Namen.");
        }));
        // An item without a status text shows none, not the idle text.
        QTest::mouseMove(file, file->actionGeometry(frame_->Actions().logToFile).center());
        // The Log to file item has no status tip, so the bar must show an empty message while it
        // is hovered.
        QVERIFY(fixture_->WaitFor([&] { return status.MessageText().isEmpty(); }));
        file->hide();
        QVERIFY(fixture_->WaitFor([&] { return status.MessageText() == "Bereit"; }));
    }

    // The indicators keep their labels but stay disabled when the platform reports no keyboard
    // lock state.
    void lockIndicatorsShowGreyedWhereTheDisplayTellsNothing() {
        auto& status = frame_->StatusBar();
        QCOMPARE(status.CapsIndicator().text(), QStringLiteral("UF"));
        QCOMPARE(status.NumIndicator().text(), QStringLiteral("NUM"));
        QCOMPARE(status.ScrollIndicator().text(), QStringLiteral("RF"));
        // The offscreen platform has no keyboard state to tell.
        QVERIFY(!status.CapsIndicator().isEnabled());
        QVERIFY(!status.NumIndicator().isEnabled());
        QVERIFY(!status.ScrollIndicator().isEnabled());
        // In this order, at the right end of the bar.
        QVERIFY(status.CapsIndicator().x() < status.NumIndicator().x());
        QVERIFY(status.NumIndicator().x() < status.ScrollIndicator().x());
    }

  private:
    std::unique_ptr<FrameFixture> fixture_;
    // This is set in init from the fixture's Start and is used by every test slot.
    mainwindow::CMainFrame* frame_ = nullptr;
};

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::FrameCommandsTest)
#include "frame_commands_test.moc"
