// InputPanel: Enter in the edit box and in the list, the history it shows, selecting and
// double-clicking entries, leaving the edit box and the list, Escape, the 50-character limit,
// the layout, the remembered control, and lines typed into the panel reaching a real core and
// a real module.
#include "mainwindow/gui/input_panel.h"

#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>

#include "commands/run_command_line.h"
#include "frame_fixture.h"
#include "list_test_support.h"

namespace mainwindow::inputpaneltest {

// Where the focus goes from the edit box or the list.
enum class Away { ClickView, ClickEdit, Tab, BackTab, OtherWindow };
// A control of the panel's window.
enum class Control { Edit, List, View };

}  // namespace mainwindow::inputpaneltest

// Registering the two enums with the meta-type system lets them serve as QTest data columns and be
// read back with QFETCH.
Q_DECLARE_METATYPE(mainwindow::inputpaneltest::Away)
Q_DECLARE_METATYPE(mainwindow::inputpaneltest::Control)

namespace mainwindow {
namespace {

using inputpaneltest::Away;
using inputpaneltest::Control;

// "line 1" .. "line <count>".
QStringList Numbered(int count) {
    QStringList lines;
    for (int n = 1; n <= count; ++n) lines << QStringLiteral("line %1").arg(n);
    return lines;
}

// The list is taken by value, so the caller's list keeps its order. The tests use it to turn the
// order lines were entered in into the newest-first order of the history.
QStringList Reversed(QStringList lines) {
    std::reverse(lines.begin(), lines.end());
    return lines;
}

// The panel in a window of its own above a control that stands for the trace view, with the
// times it signalled that the focus left it counted.
class PanelWindow {
  public:
    // Members are built in declaration order, not in the order of this list. So window_ exists
    // before panel_ and view_ take it as their parent, and the spy is attached only once panel_ is
    // built. The callback stores every line the panel runs, decoded from UTF-8, so tests can see
    // exactly what was run and how often.
    PanelWindow()
        : panel_([this](std::string_view line) { ran << QString::fromUtf8(line); }, &window_),
          view_(new QLineEdit(&window_)),
          focusLeft_(&panel_, &InputPanel::FocusLeft) {
        // The panel fills the top 280x150, which is also its sizeHint, and the view sits 10 pixels
        // below it. The window is 190 high so both fit.
        panel_.setGeometry(0, 0, 280, 150);
        view_->setGeometry(0, 160, 280, 20);
        window_.resize(280, 190);
        // The window must be shown and active before key and focus events act as they would for a
        // user. Tests call Active() to wait for that.
        window_.show();
        window_.activateWindow();
    }

    // This returns false when the window does not become active in time. Every test checks it
    // before sending input.
    bool Active() { return QTest::qWaitForWindowActive(&window_); }

    InputPanel& Panel() { return panel_; }
    QLineEdit& Edit() { return panel_.CommandEdit(); }
    QTreeWidget& List() { return panel_.HistoryList(); }
    QLineEdit& View() { return *view_; }
    QWidget& Window() { return window_; }

    // Types line into the edit box and presses Enter there.
    void Enter(const QString& line, Qt::Key key = Qt::Key_Return) {
        // Focus goes to the edit box first, as a user's click would give it. The panel's focus
        // handling then treats the edit box as the control in use before the keys arrive.
        Edit().setFocus();
        QTest::keyClicks(&Edit(), line);
        // A keypad Enter carries KeypadModifier, as the real key does. Return carries no modifier.
        QTest::keyClick(&Edit(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    void EnterAll(const QStringList& lines) {
        for (const QString& line : lines) Enter(line);
    }
    // Replaces what the edit box holds by typing.
    void TypeOver(const QString& text) {
        Edit().setFocus();
        // Selecting everything first makes the typed text replace what the box holds instead of
        // being added to it.
        Edit().selectAll();
        QTest::keyClicks(&Edit(), text);
    }

    // This reads column 0 of the top-level rows in the order they are shown. The panel shows the
    // newest line first.
    QStringList Entries() {
        QStringList texts;
        for (int row = 0; row < List().topLevelItemCount(); ++row)
            texts << List().topLevelItem(row)->text(0);
        return texts;
    }
    // The centre of the row's visual rectangle is in viewport coordinates, which is what clicks
    // sent to the viewport expect.
    QPoint EntryCentre(int row) { return List().visualItemRect(List().topLevelItem(row)).center(); }
    void ClickEntry(int row) {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, EntryCentre(row));
    }
    void ClickInto(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    }

    // How often the panel signalled that the focus left it since the last call.
    int TakePosted() {
        // The spy counts since it was created or last cleared. Clearing here means each call
        // reports only the signals that came after the previous call.
        const int left = int(focusLeft_.count());
        focusLeft_.clear();
        return left;
    }

    // Every line the panel ran, in the order it ran, including repeats.
    QStringList ran;

  private:
    // window_ must be declared before panel_ and view_ so that it is built first. view_ is deleted
    // by window_ as its child.
    QWidget window_;
    InputPanel panel_;
    QLineEdit* view_;
    QSignalSpy focusLeft_;
};

// These are the expected FocusLeft counts: none, or exactly one.
constexpr int kNothingPosted = 0;
constexpr int kMoveFocusOn = 1;

// Tab and BackTab are sent to the control that holds the focus. The clicks go to a control of the
// panel's window, and OtherWindow activates a separate top-level window, so the panel's window
// loses activation without any focus change inside it.
void GoAway(PanelWindow& shown, QWidget& from, Away away, QWidget& otherWindow) {
    switch (away) {
        case Away::ClickView:
            shown.ClickInto(shown.View());
            break;
        case Away::ClickEdit:
            shown.ClickInto(shown.Edit());
            break;
        case Away::Tab:
            QTest::keyClick(&from, Qt::Key_Tab);
            break;
        case Away::BackTab:
            // Shift+Tab arrives as Key_Backtab together with ShiftModifier, as the keyboard
            // delivers it.
            QTest::keyClick(&from, Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case Away::OtherWindow:
            otherWindow.show();
            otherWindow.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&otherWindow));
            break;
    }
}

QWidget* ControlIn(PanelWindow& shown, Control control) {
    switch (control) {
        case Control::Edit:
            return &shown.Edit();
        case Control::List:
            return &shown.List();
        case Control::View:
            return &shown.View();
    }
    // This is reached only for a value outside the three enumerators.
    return nullptr;
}

// A double click on an entry as the window system delivers it: a click, then a press that
// comes as a press and a double click, then the release.
void DoubleClickEntry(QTreeWidget& list, int row) {
    const QPoint centre = list.visualItemRect(list.topLevelItem(row)).center();
    // The first click already selects the entry and gives the list the focus. That is why a double
    // click that starts with the focus in the edit box still ends with the list focused.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, centre);
}

// Reads the module's printed lines until line comes; false when it never does.
bool Printed(testsupport::ChildProcess& module, const std::string& line) {
    // ReadLine returns an empty optional once the module's output ends. Lines that do not match
    // are consumed on the way, so a later call starts after the line that was found.
    while (std::optional<std::string> printed = module.ReadLine()) {
        if (*printed == line) return true;
    }
    return false;
}

// Entered in this order, the rows become 0 "emit", 1 ".level 3" and 2 "emit c1". The row numbers
// in the tests below refer to this.
const QStringList kThreeLines{"emit c1", ".level 3", "emit"};  // the list: emit, .level 3, emit c1

}  // namespace

// QTest runs the private slots in declaration order, feeding each test from the _data slot of the
// same name.
class InputPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void enterInTheEditBoxRecordsAndRunsTheLine_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("key");
        QTest::newRow("one line") << QStringList{"emit c1 4"} << QStringList{"emit c1 4"}
                                  << int(Qt::Key_Return);
        QTest::newRow("keypad Enter")
            << QStringList{"emit c1 4"} << QStringList{"emit c1 4"} << int(Qt::Key_Enter);
        QTest::newRow("newest on top")
            << kThreeLines << QStringList{"emit", ".level 3", "emit c1"} << int(Qt::Key_Return);
        // A line that differs only in case counts as the same line. The later spelling replaces
        // the earlier one and moves to the top, so two entries remain rather than three.
        QTest::newRow("same line in other case")
            << QStringList{"emit c1 4", ".h", "EMIT C1 4"} << QStringList{"EMIT C1 4", ".h"}
            << int(Qt::Key_Return);
        // A repeated line moves to the top instead of being listed twice: a, b, c, b leaves b, c,
        // a.
        QTest::newRow("repeat of an older line")
            << QStringList{"a", "b", "c", "b"} << QStringList{"b", "c", "a"} << int(Qt::Key_Return);
        // An empty line is run and recorded like any other.
        QTest::newRow("empty box") << QStringList{""} << QStringList{""} << int(Qt::Key_Return);
        QTest::newRow("empty box after lines")
            << QStringList{"emit", ""} << QStringList{"", "emit"} << int(Qt::Key_Return);
        QTest::newRow("51 lines") << Numbered(51) << Reversed(Numbered(51).mid(1))
                                  << int(Qt::Key_Return);
    }
    // ran is compared with everything typed, repeats included. In the "repeat" row "b" runs twice
    // but is listed once. Entering a line never moves the focus out of the edit box or signals
    // FocusLeft.
    void enterInTheEditBoxRecordsAndRunsTheLine() {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, entries);
        QFETCH(int, key);
        PanelWindow shown;
        QVERIFY(shown.Active());
        for (const QString& line : typed) {
            shown.Enter(line, Qt::Key(key));
            QCOMPARE(shown.Edit().text(), QString());
        }
        QCOMPARE(shown.ran, typed);
        QCOMPARE(shown.Entries(), entries);
        QVERIFY(shown.Edit().hasFocus());
        QCOMPARE(shown.TakePosted(), kNothingPosted);
    }

    // Up and Down in the edit box walk the history newest first and come back to the line
    // being typed; nothing runs, the history and the focus stay where they are.
    void upAndDownInTheEditBoxWalkTheHistory_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Up") << QList<int>{Qt::Key_Up} << "emit";
        QTest::newRow("Up Up") << QList<int>{Qt::Key_Up, Qt::Key_Up} << ".level 3";
        // Four Ups over three entries stop at the oldest, "emit c1", instead of wrapping around to
        // the newest.
        QTest::newRow("Up past the oldest")
            << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up} << "emit c1";
        QTest::newRow("Up Up Down") << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Down} << "emit";
        // Going Down past the newest entry brings back "half typ", the text that was in the box
        // when the walk began.
        QTest::newRow("back to the typed line")
            << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down} << "half typ";
        QTest::newRow("Down alone") << QList<int>{Qt::Key_Down} << "half typ";
    }
    void upAndDownInTheEditBoxWalkTheHistory() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, expected);
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        // Clearing ran here means only what the walk might run is checked.
        shown.ran.clear();
        // Only typed, never entered: this is the text the walk must return to. The focus is still
        // in the edit box from EnterAll.
        QTest::keyClicks(&shown.Edit(), "half typ");
        for (int key : keys) QTest::keyClick(&shown.Edit(), Qt::Key(key));
        QCOMPARE(shown.Edit().text(), expected);
        QVERIFY(shown.Edit().hasFocus());
        QCOMPARE(shown.Entries(), Reversed(kThreeLines));
        QVERIFY(shown.ran.isEmpty());
    }

    // Enter ends the walk: the next Up starts again at the newest line.
    void enteringALineStartsTheWalkAgain() {
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        QTest::keyClick(&shown.Edit(), Qt::Key_Up);
        QTest::keyClick(&shown.Edit(), Qt::Key_Up);
        QTest::keyClick(&shown.Edit(), Qt::Key_Return);
        // Two Ups reach ".level 3", and Return runs that recalled line. Entering it moves it to
        // the top of the history.
        QCOMPARE(shown.ran.last(), QStringLiteral(".level 3"));
        QTest::keyClick(&shown.Edit(), Qt::Key_Up);
        // The walk starts again at the newest entry, which is now the line just entered, and the
        // next Up reaches "emit", which was previously on top.
        QCOMPARE(shown.Edit().text(), QStringLiteral(".level 3"));
        QTest::keyClick(&shown.Edit(), Qt::Key_Up);
        QCOMPARE(shown.Edit().text(), QStringLiteral("emit"));
    }

    // Selecting copies; nothing runs and the history keeps its order.
    void selectingAnEntryCopiesItIntoTheEditBox_data() {
        QTest::addColumn<int>("clickedRow");  // -1: Tab from the edit box selects entry 0
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mouse on entry 1") << 1 << QList<int>{} << ".level 3";
        QTest::newRow("mouse on entry 2") << 2 << QList<int>{} << "emit c1";
        QTest::newRow("Tab in") << -1 << QList<int>{} << "emit";
        QTest::newRow("Down") << -1 << QList<int>{Qt::Key_Down} << ".level 3";
        QTest::newRow("Down Down") << -1 << QList<int>{Qt::Key_Down, Qt::Key_Down} << "emit c1";
        QTest::newRow("Down Down Up")
            << -1 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << ".level 3";
        // Clicking row 2 and pressing Up selects row 1. The edit box follows the keyboard
        // selection as well as the mouse.
        QTest::newRow("mouse then Up") << 2 << QList<int>{Qt::Key_Up} << ".level 3";
        // End jumps to the last row, the oldest entry.
        QTest::newRow("End") << -1 << QList<int>{Qt::Key_End} << "emit c1";
    }
    void selectingAnEntryCopiesItIntoTheEditBox() {
        QFETCH(int, clickedRow);
        QFETCH(QList<int>, keys);
        QFETCH(QString, expected);
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        shown.ran.clear();
        // Either way the list ends up with the focus: a click on a row does it directly, and Tab
        // from the edit box moves there and selects row 0.
        if (clickedRow >= 0) {
            shown.ClickEntry(clickedRow);
        } else {
            QTest::keyClick(&shown.Edit(), Qt::Key_Tab);
        }
        QVERIFY(shown.List().hasFocus());
        for (int key : keys) QTest::keyClick(&shown.List(), Qt::Key(key));
        QCOMPARE(shown.Edit().text(), expected);
        QCOMPARE(shown.List().selectedItems().size(), 1);
        QCOMPARE(shown.List().selectedItems().first()->text(0), expected);
        QCOMPARE(shown.Entries(), Reversed(kThreeLines));
        QVERIFY(shown.ran.isEmpty());
    }

    // Enter on the list and a double click run the entry where it stands.
    void runningFromTheListLeavesTheHistoryAsItIs_data() {
        // A key pressed on the clicked entry, or a double click (0: on the clicked entry, -1: with
        // the focus still in the edit box).
        QTest::addColumn<int>("gesture");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1 << ".level 3";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 2 << "emit c1";
        QTest::newRow("double click") << 0 << 1 << ".level 3";
        QTest::newRow("double click on the oldest") << 0 << 2 << "emit c1";
        QTest::newRow("double click straight from the edit box") << -1 << 2 << "emit c1";
    }
    void runningFromTheListLeavesTheHistoryAsItIs() {
        QFETCH(int, gesture);
        QFETCH(int, row);
        QFETCH(QString, expected);
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        shown.ran.clear();
        // For gestures 0 and above, a click first makes the row current with the list focused. For
        // -1 this is skipped, so DoubleClickEntry's own first click is what takes the focus out of
        // the edit box.
        if (gesture >= 0) shown.ClickEntry(row);
        // Gestures 0 and -1 are double clicks, and positive values are key codes sent to the list.
        if (gesture <= 0) {
            DoubleClickEntry(shown.List(), row);
        } else {
            const auto modifiers = gesture == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(&shown.List(), Qt::Key(gesture), modifiers);
        }
        // Exactly one run, so the single clicks that come before a double click run nothing.
        QCOMPARE(shown.ran, QStringList{expected});
        // Unlike Enter in the edit box, running from the list does not move the entry to the top.
        QCOMPARE(shown.Entries(), Reversed(kThreeLines));
        QCOMPARE(shown.Edit().text(), expected);  // neither cleared nor recorded again
        QVERIFY(shown.List().hasFocus());
        QCOMPARE(shown.List().currentItem()->text(0), expected);
    }

    void leavingTheEditBox_data() {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<int>("selectedRow");  // -1: none
        QTest::addColumn<Away>("away");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("movesOn");  // WM_MOVEFOCUS 2 posted
        QTest::addColumn<Control>("focus");
        // An empty history, used for the rows where there is nothing to copy on leaving.
        const QStringList none;
        QTest::newRow("click into the view")
            << kThreeLines << -1 << Away::ClickView << "emit" << false << Control::View;
        QTest::newRow("click into the view, entry selected")
            << kThreeLines << 2 << Away::ClickView << "emit c1" << false << Control::View;
        QTest::newRow("Tab") << kThreeLines << -1 << Away::Tab << "emit" << false << Control::List;
        QTest::newRow("Tab, entry selected")
            << kThreeLines << 1 << Away::Tab << ".level 3" << false << Control::List;
        QTest::newRow("Tab, empty history")
            << none << -1 << Away::Tab << "typed" << true << Control::List;
        // With an empty history, leaving keeps the typed text and signals FocusLeft once, whether
        // the focus goes to the list or to the view.
        QTest::newRow("click into the view, empty history")
            << none << -1 << Away::ClickView << "typed" << true << Control::View;
        // When another window is activated, the typed text stays and nothing is signalled. The
        // window's remembered focus stays on the edit box.
        QTest::newRow("another window")
            << kThreeLines << -1 << Away::OtherWindow << "typed" << false << Control::Edit;
        QTest::newRow("another window, empty history")
            << none << -1 << Away::OtherWindow << "typed" << false << Control::Edit;
    }
    void leavingTheEditBox() {
        QFETCH(QStringList, history);
        QFETCH(int, selectedRow);
        QFETCH(Away, away);
        QFETCH(QString, expected);
        QFETCH(bool, movesOn);
        QFETCH(Control, focus);
        PanelWindow shown;
        QWidget otherWindow;
        QVERIFY(shown.Active());
        shown.EnterAll(history);
        // A click on an entry copies it into the box. TypeOver then puts the focus back into the
        // edit box and replaces that copy with "typed".
        if (selectedRow >= 0) shown.ClickEntry(selectedRow);
        shown.TypeOver("typed");
        // Signals raised while preparing are thrown away, so only the leave itself is counted.
        shown.TakePosted();

        GoAway(shown, shown.Edit(), away, otherWindow);
        QCOMPARE(shown.TakePosted(), movesOn ? kMoveFocusOn : kNothingPosted);
        QCOMPARE(shown.Edit().text(), expected);
        // focusWidget() is the window's last focused child and stays set while another window is
        // active. That is how the OtherWindow rows can expect the edit box.
        QCOMPARE(shown.Window().focusWidget(), ControlIn(shown, focus));
        // Whenever the typed text was replaced, the entry it was replaced with is both current and
        // selected in the list.
        if (expected != "typed") {
            QCOMPARE(shown.List().currentItem()->text(0), expected);
            QVERIFY(shown.List().currentItem()->isSelected());
        }
        QCOMPARE(shown.Entries(), Reversed(history));
    }

    void leavingTheList_data() {
        QTest::addColumn<Away>("away");
        QTest::addColumn<bool>("movesOn");
        // Leaving the list forward, by Tab or into the view, signals FocusLeft once. Going back to
        // the edit box or to another window signals nothing.
        QTest::newRow("Tab") << Away::Tab << true;
        QTest::newRow("click into the view") << Away::ClickView << true;
        QTest::newRow("Shift+Tab back to the edit box") << Away::BackTab << false;
        QTest::newRow("click into the edit box") << Away::ClickEdit << false;
        QTest::newRow("another window") << Away::OtherWindow << false;
    }
    void leavingTheList() {
        QFETCH(Away, away);
        QFETCH(bool, movesOn);
        PanelWindow shown;
        QWidget otherWindow;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        // The click copies ".level 3" into the edit box and gives the list the focus.
        shown.ClickEntry(1);
        QVERIFY(shown.List().hasFocus());
        shown.TakePosted();

        GoAway(shown, shown.List(), away, otherWindow);
        QCOMPARE(shown.TakePosted(), movesOn ? kMoveFocusOn : kNothingPosted);
        // The copied line stays in the box whichever way the focus leaves the list.
        QCOMPARE(shown.Edit().text(), QString(".level 3"));
    }

    // Entering the selected entry's line again leaves no other entry selected: leaving the
    // edit box then takes the newest line.
    void enteringTheSelectedEntryAgain() {
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        shown.ClickEntry(1);
        // Nothing is typed, so Return runs the copied ".level 3", which moves to the top.
        shown.Enter("");  // the edit box holds ".level 3" from the selection
        QCOMPARE(shown.Edit().text(), QString());
        QCOMPARE(shown.Entries(), (QStringList{".level 3", "emit", "emit c1"}));
        QVERIFY(shown.List().selectedItems().isEmpty());
        // With no entry selected, Tab takes the newest entry, which is ".level 3" again.
        QTest::keyClick(&shown.Edit(), Qt::Key_Tab);
        QCOMPARE(shown.Edit().text(), QString(".level 3"));
    }

    void escapeChangesNothing_data() {
        QTest::addColumn<Control>("focus");
        QTest::newRow("in the edit box") << Control::Edit;
        QTest::newRow("in the list") << Control::List;
    }
    void escapeChangesNothing() {
        QFETCH(Control, focus);
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.EnterAll(kThreeLines);
        if (focus == Control::List) shown.ClickEntry(1);
        if (focus == Control::Edit) shown.TypeOver("typed");
        const QString text = shown.Edit().text();
        shown.ran.clear();
        shown.TakePosted();

        QWidget* focused = ControlIn(shown, focus);
        // Escape goes to whichever control has the focus, and it must neither run, clear, hide nor
        // move the focus.
        QTest::keyClick(focused, Qt::Key_Escape);
        QCOMPARE(shown.Edit().text(), text);
        QCOMPARE(shown.Entries(), Reversed(kThreeLines));
        QVERIFY(shown.ran.isEmpty());
        QVERIFY(shown.Panel().isVisible());
        // The application-wide focus widget is checked, not only the window's, so the focus did
        // not move anywhere.
        QCOMPARE(QApplication::focusWidget(), focused);
        QCOMPARE(shown.TakePosted(), kNothingPosted);
    }

    void aLineKeepsItsFirstFiftyCharacters_data() {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed") << false;
        QTest::newRow("pasted") << true;
    }
    void aLineKeepsItsFirstFiftyCharacters() {
        QFETCH(bool, pasted);
        // Five copies of the ten digits followed by ten letters make 60 characters. The first 50
        // are exactly the digits.
        const QString sixty = QString("0123456789").repeated(5) + QString("abcdefghij");
        PanelWindow shown;
        QVERIFY(shown.Active());
        shown.Edit().setFocus();
        if (pasted) {
            QGuiApplication::clipboard()->setText(sixty);
            // The paste goes through the edit box's 50-character limit just as typing does.
            QTest::keySequence(&shown.Edit(), QKeySequence::Paste);
        } else {
            QTest::keyClicks(&shown.Edit(), sixty);
        }
        QCOMPARE(shown.Edit().text(), sixty.left(50));
        QTest::keyClick(&shown.Edit(), Qt::Key_Return);
        QCOMPARE(shown.ran, QStringList{sixty.left(50)});
        QCOMPARE(shown.Entries(), QStringList{sixty.left(50)});
    }

    void layoutFollowsThePanelSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(280, 150);
        QTest::newRow("wide and tall") << QSize(500, 400);
        QTest::newRow("narrower than the column") << QSize(150, 90);
    }
    void layoutFollowsThePanelSize() {
        QFETCH(QSize, size);
        // The panel is built on its own, as a top-level widget with a callback that does nothing,
        // so only its layout is checked.
        InputPanel panel([](std::string_view) {});
        panel.resize(size);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const int w = size.width();
        const int h = size.height();
        // The margins are 10 pixels and the edit box is 20 high. At 280x150 the edit box is
        // (10,10,260,20) and the list is (10,40,260,90). At 150x90 the list is (10,40,130,30).
        QCOMPARE(panel.CommandEdit().geometry(), QRect(10, 10, w - 20, 20));
        QCOMPARE(panel.HistoryList().geometry(), QRect(10, 40, w - 20, h - 60));
        // The column keeps its fixed width whatever size the panel has.
        QCOMPARE(panel.HistoryList().columnWidth(0), InputPanel::kColumnWidth);
    }

    void theListIsOneColumnWithoutHeaderAndSingleSelection() {
        PanelWindow shown;
        QVERIFY(shown.Active());
        QCOMPARE(shown.Panel().sizeHint(), QSize(280, 150));
        QCOMPARE(shown.List().columnCount(), 1);
        QVERIFY(shown.List().isHeaderHidden());
        // The header is hidden, but it still carries this text.
        QCOMPARE(shown.List().headerItem()->text(0), QString("Debug"));
        QCOMPARE(shown.List().selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(shown.Edit().maxLength(), 50);
        // A line wider than the column is cut off with an ellipsis; its tip shows it whole.
        const QString wide(50, u'W');
        shown.Enter(wide);
        QCOMPARE(shown.List().topLevelItem(0)->toolTip(0), wide);
        QCOMPARE(shown.List().columnWidth(0), InputPanel::kColumnWidth);
    }

    void focusGoesToTheControlThatHadItLast_data() {
        QTest::addColumn<bool>("listHadIt");
        QTest::newRow("at first the edit box") << false;
        QTest::newRow("the list") << true;
    }
    void focusGoesToTheControlThatHadItLast() {
        QFETCH(bool, listHadIt);
        PanelWindow shown;
        QVERIFY(shown.Active());
        // A click into the view takes the focus out of the panel before the panel is asked to
        // restore it.
        shown.ClickInto(shown.View());
        if (listHadIt) {
            shown.EnterAll(kThreeLines);
            shown.ClickEntry(0);
            // After clicking an entry, the list is the panel's last focused control when the view
            // takes the focus.
            shown.ClickInto(shown.View());
        }
        QVERIFY(shown.View().hasFocus());
        // Called with the focus outside the panel, this must give the focus back to whichever of
        // the two controls had it last.
        shown.Panel().FocusRememberedControl();
        QVERIFY(listHadIt ? shown.List().hasFocus() : shown.Edit().hasFocus());
    }

    // The whole way of a typed line: the panel runs it through RunCommandLine of a real
    // interpreter, the echo and the answer arrive in the monitor's view, and the module gets
    // the command.
    void typedCommandsReachTheCoreTheModuleAndTheView() {
        mainwindowtest::FrameFixture fixture;
        // An empty Problem() means the fixture's setup worked. Otherwise its text becomes the
        // failure message.
        QVERIFY2(fixture.Problem().isEmpty(), qPrintable(fixture.Problem()));
        testsupport::ChildProcess module(
            {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "C1:first:5"});
        CMainFrame* frame = fixture.Start();
        QVERIFY(frame != nullptr);
        commands::CommandInterpreter interpreter(fixture.Link(), fixture.Calls());
        // The test waits until the module has registered, so the first command has a module to
        // reach.
        QVERIFY(fixture.WaitFor([&] { return interpreter.GetModuleCount() == 1; }));
        InputPanel panel(
            [&](std::string_view line) { commands::RunCommandLine(interpreter, line); });
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // This counts rows whose text column matches exactly, so a line run twice can be told
        // apart from a line run once.
        auto rowsWith = [&](std::string_view text) {
            traceview::CKorvixView& view = frame->View();
            int count = 0;
            for (size_t row = 0; row < view.RowCount(); ++row)
                count += view.Row(row).Text(traceview::kColumnText) == text;
            return count;
        };
        auto viewHas = [&](std::string_view text) { return rowsWith(text) > 0; };
        auto enter = [&](const char* line) {
            panel.CommandEdit().setFocus();
            QTest::keyClicks(&panel.CommandEdit(), line);
            QTest::keyClick(&panel.CommandEdit(), Qt::Key_Return);
        };

        enter("emit c1 4");
        QVERIFY(viewHas("emit c1 4"));  // the echo is sent, so it is there at once
        // The answer comes back asynchronously, so the test waits for it while the event loop
        // runs.
        QVERIFY(fixture.WaitFor([&] { return viewHas("EMIT: Set \"C1\"  (first) to 4"); }));
        // The module printing this line shows that the command reached it.
        QVERIFY(Printed(module, "CATEGORY C1 1 4"));

        enter(".level 0");
        QVERIFY(fixture.WaitFor([&] { return viewHas("All drivers have been set to level: 0"); }));
        QVERIFY(Printed(module, "CATEGORY C1 0 0"));
        enter("emit c1 6");
        QVERIFY(Printed(module, "CATEGORY C1 1 6"));
        // The panel's own history is compared as well, newest first.
        QCOMPARE(panel.History().Entries(),
                 (std::vector<std::string>{"emit c1 6", ".level 0", "emit c1 4"}));

        // Run again from the history: the module gets it, the history keeps its order.
        QTreeWidget& list = panel.HistoryList();
        // Row 2 is the oldest entry, "emit c1 4".
        DoubleClickEntry(list, 2);
        QVERIFY(Printed(module, "CATEGORY C1 1 4"));
        // The echo now appears twice: once from the first run and once from this one.
        QCOMPARE(rowsWith("emit c1 4"), 2);
        QVERIFY(fixture.WaitFor([&] { return rowsWith("EMIT: Set \"C1\"  (first) to 4") == 2; }));
        QCOMPARE(panel.History().Entries(),
                 (std::vector<std::string>{"emit c1 6", ".level 0", "emit c1 4"}));
        // Closing the module's input lets it end.
        module.CloseStdin();
    }
};

}  // namespace mainwindow

// QTEST_MAIN builds the application object and runs the slots. The .moc include provides the
// meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(mainwindow::InputPanelTest)
#include "input_panel_test.moc"
