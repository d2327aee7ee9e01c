// The Input and Modules panels in the real monitor's window, against a real core and nxb-emit
// modules: where their bars dock at first, the View items and their check marks, the focus
// ring, the docking layout over a close and a new start, and the chain from a typed command
// to the Modules panel's icons.
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>
#include <csignal>

#include "commands/gui/modules_panel.h"
#include "frame_fixture.h"
#include "mainwindow/gui/input_panel.h"
#include "mainwindow/gui/sizing_control_bar.h"
#include "silent_reports.h"
#include "stdout_capture.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindowtest {
namespace {

using mainwindow::CMainFrame;
using mainwindow::SizingControlBar;
using testsupport::ChildProcess;

// Compared exactly with the centre pixel, at (8, 8), of each item's 16×16 icon.
const QColor kRed(128, 0, 0);

// Prepends the emitter's path, so Emit({"--name", "ABC"}) runs it with just those arguments.
std::unique_ptr<ChildProcess> Emit(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::kNxbEmitPath);
    return std::make_unique<ChildProcess>(std::move(args));
}

// A separate CommandInterpreter, whose reports go to a SilentReports object rather than the
// window, asks the link for the module count. It retries until the count equals count or 10 s
// pass.
bool WaitForDrivers(driverlink::DriverLink& link, uint32_t count) {
    testsupport::SilentReports reports;
    commands::CommandInterpreter probe(link, reports);
    return FrameFixture::WaitFor([&] { return probe.GetModuleCount() == count; }, 10000);
}

// First-column texts of the top-level items, in list order.
QStringList Texts(const QTreeWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(0);
    return texts;
}

// The command list's rows whose icon shows something other than the red of a switched-off
// category, actions aside.
QStringList CategoriesNotRed(const QTreeWidget& list, const QStringList& actions) {
    // Texts in actions are skipped. For example, with ABC selected, CAT's icon is red and ON's and
    // IO's are not, which gives {"ON", "IO"}.
    QStringList notRed;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        const QColor centre = item->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8);
        if (!actions.contains(item->text(0)) && centre != kRed) notRed << item->text(0);
    }
    return notRed;
}

// Clicks the centre of the first exact match. visualItemRect gives viewport coordinates, so the
// click goes to the viewport.
void Click(QTreeWidget& list, const QString& text) {
    const QList<QTreeWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    const QPoint at = list.visualItemRect(found.first()).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
}

void DoubleClick(QTreeWidget& list, const QString& text) {
    Click(list, text);
    const QPoint at = list.visualItemRect(list.findItems(text, Qt::MatchExactly).first()).center();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Focuses the edit, types the line and presses Return. An empty line presses Return on an empty
// edit.
void TypeLine(mainwindow::InputPanel& panel, const char* line) {
    QLineEdit& edit = panel.CommandEdit();
    edit.setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(&edit, line);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// Matches the menu title exactly, ampersand included, and returns null if there is no View menu.
QMenu* ViewMenu(CMainFrame& frame) {
    for (QAction* action : frame.menuBar()->actions())
        if (action->text() == QStringLiteral("&View")) return action->menu();
    return nullptr;
}

// The View item's check mark as the user sees it: with the menu open.
bool CheckedInOpenMenu(CMainFrame& frame, QAction* item) {
    // Pops the menu up at the frame's top-left corner in global coordinates, reads the item's
    // check state, and hides the menu again.
    QMenu* view = ViewMenu(frame);
    view->popup(frame.mapToGlobal(QPoint(0, 0)));
    const bool checked = item->isChecked();
    view->hide();
    return checked;
}

// The parts of the focus ring, and a line edit of the test's own in the status bar that
// stands for any place outside the ring.
enum class Part { List, Edit, History, Drivers, Commands, Outside };

// Records the refresh requests that reach the main frame's lists and hands them on.
class MainFrameTap final : public commands::ModuleListRefresh {
  public:
    // While the tap exists, refresh calls reach it instead of the frame. The destructor attaches
    // the frame again, so a tap must not outlive the frame. Each call is recorded and then
    // forwarded, so the panels still refresh.
    MainFrameTap(app::MonitorCalls& calls, CMainFrame& frame) : calls_(calls), frame_(frame) {
        calls_.AttachModuleLists(this);
    }
    ~MainFrameTap() override { calls_.AttachModuleLists(&frame_); }
    void RefreshCommandList() override {
        received.push_back("commands");
        frame_.RefreshCommandList();
    }
    void RefreshModuleList() override {
        received.push_back("modules");
        frame_.RefreshModuleList();
    }
    std::vector<std::string> received;

  private:
    app::MonitorCalls& calls_;
    CMainFrame& frame_;
};

// True when at least a 32×32 part of window lies inside one screen's available area. An overlap of
// 40×20 does not count.
bool OnSomeScreen(const QRect& window) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(window);
        if (shown.width() >= 32 && shown.height() >= 32) return true;
    }
    return false;
}

}  // namespace

// init only prepares the fixture. Each test starts the window itself through StartFrame, after any
// settings it needs are written.
class FramePanelsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void firstStartDocksBothBarsAtTheLeftInputAbove();
    void viewItemsAndCheckMarksFollowTheBar_data();
    void viewItemsAndCheckMarksFollowTheBar();
    void moveFocusRequests_data();
    void moveFocusRequests();
    void tabRunsTheRing_data();
    void tabRunsTheRing();
    void layoutComesBackAtTheNextStart_data();
    void layoutComesBackAtTheNextStart();
    void floatingBarFarOffEveryScreenComesBack_data();
    void floatingBarFarOffEveryScreenComesBack();
    void levelZeroTypedTurnsTheSelectedDriversIconsRed();
    void emptyLineListsADriverStartedAfterTheWindow();
    void doubleClickRefreshesNothingAndKeepsNoHistory();
    void coreKilledWhileThePanelsAreShown();

  private:
    bool StartFrame();
    bool StartModuleAbc();
    SizingControlBar& Bar(bool input) { return input ? frame_->InputBar() : frame_->ModulesBar(); }
    QWidget* Widget(Part part);
    void Restart();

    std::unique_ptr<FrameFixture> fixture_;
    CMainFrame* frame_ = nullptr;
    QLineEdit* outside_ = nullptr;
    std::unique_ptr<ChildProcess> abc_;
};

void FramePanelsTest::init() {
    fixture_ = std::make_unique<FrameFixture>();
    QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
}

// Stop closes the window and ends the monitor before the ABC module and then the fixture go.
void FramePanelsTest::cleanup() {
    fixture_->Stop();
    abc_.reset();
    fixture_.reset();
}

// Waits until the window is active so the focus checks have a focused window. outside_ gets the
// status bar as its parent, which owns and deletes it.
bool FramePanelsTest::StartFrame() {
    frame_ = fixture_->Start();
    if (frame_ == nullptr) return false;
    frame_->activateWindow();
    if (!QTest::qWaitForWindowActive(frame_)) return false;
    outside_ = new QLineEdit(frame_->statusBar());
    frame_->statusBar()->addPermanentWidget(outside_);
    return true;
}

// The module starts after the window, as the core's connection is the monitor's: the empty
// line typed into the Input panel lists it.
bool FramePanelsTest::StartModuleAbc() {
    // ABC offers categories CAT, ON and IO and the action GO.
    abc_ = Emit({"--name", "ABC", "--category", "CAT:Red category:0", "--category",
                 "ON:Green category:5", "--category", "IO:Input and output:3", "--action",
                 "GO:Run it"});
    // The core must report one module before the empty line is typed. The driver list must then
    // read exactly {"ABC"} within 5 s.
    if (!WaitForDrivers(fixture_->Link(), 1)) return false;
    TypeLine(frame_->Input(), "");
    QTreeWidget& drivers = frame_->Modules().DriverList();
    return fixture_->WaitFor([&] { return Texts(drivers) == QStringList{"ABC"}; }, 5000);
}

// The same fixture is reused, so the next start reads the settings file the close wrote. Start
// gives it a new runtime folder.
void FramePanelsTest::Restart() {
    fixture_->Stop();
    QVERIFY(StartFrame());
}

// The final return is reached only for a value outside the enum.
QWidget* FramePanelsTest::Widget(Part part) {
    switch (part) {
        case Part::List:
            return &frame_->List();
        case Part::Edit:
            return &frame_->Input().CommandEdit();
        case Part::History:
            return &frame_->Input().HistoryList();
        case Part::Drivers:
            return &frame_->Modules().DriverList();
        case Part::Commands:
            return &frame_->Modules().CommandList();
        case Part::Outside:
            return outside_;
    }
    return nullptr;
}

void FramePanelsTest::firstStartDocksBothBarsAtTheLeftInputAbove() {
    QVERIFY(StartFrame());
    SizingControlBar& input = frame_->InputBar();
    SizingControlBar& modules = frame_->ModulesBar();
    QCOMPARE(frame_->dockWidgetArea(&input), Qt::LeftDockWidgetArea);
    QCOMPARE(frame_->dockWidgetArea(&modules), Qt::LeftDockWidgetArea);
    QVERIFY(!input.isFloating() && !modules.isFloating());
    QVERIFY(input.isVisible() && modules.isVisible());
    // Same x and input's bottom above modules' top: both share the left column, with Input on top.
    QCOMPARE(input.x(), modules.x());
    QVERIFY(input.geometry().bottom() < modules.geometry().top());
    QCOMPARE(input.objectName(), QStringLiteral("Bar130"));
    QCOMPARE(modules.objectName(), QStringLiteral("Bar132"));
    QCOMPARE(input.windowTitle(), QStringLiteral("Input"));
    QCOMPARE(modules.windowTitle(), QStringLiteral("Modules"));
    QCOMPARE(input.Panel(), &frame_->Input());
    QCOMPARE(modules.Panel(), &frame_->Modules());
    // The list keeps the focus, and the panels leave room for it.
    QCOMPARE(QApplication::focusWidget(), &frame_->List());
    QVERIFY(frame_->List().width() > 0);
    // Both View items are enabled, checkable and checked while their bars are shown.
    for (QAction* item : {frame_->Actions().input, frame_->Actions().modules}) {
        QVERIFY(item->isEnabled());
        QVERIFY(item->isCheckable());
        QVERIFY2(CheckedInOpenMenu(*frame_, item), qPrintable(item->text()));
    }
}

enum class HideBy { ViewItem, HideButton, FloatingCloseBox };

void FramePanelsTest::viewItemsAndCheckMarksFollowTheBar_data() {
    QTest::addColumn<bool>("input");
    QTest::addColumn<HideBy>("hideBy");
    // Six rows: each bar hidden by each of the three ways.
    for (bool input : {true, false}) {
        const QString bar = input ? "Input" : "Modules";
        QTest::newRow(qPrintable(bar + ", View item")) << input << HideBy::ViewItem;
        QTest::newRow(qPrintable(bar + ", hide button")) << input << HideBy::HideButton;
        QTest::newRow(qPrintable(bar + ", floating close box"))
            << input << HideBy::FloatingCloseBox;
    }
}

void FramePanelsTest::viewItemsAndCheckMarksFollowTheBar() {
    QFETCH(bool, input);
    QFETCH(HideBy, hideBy);
    QVERIFY(StartFrame());
    SizingControlBar& bar = Bar(input);
    SizingControlBar& other = Bar(!input);
    QAction* item = input ? frame_->Actions().input : frame_->Actions().modules;
    switch (hideBy) {
        case HideBy::ViewItem:
            item->trigger();
            break;
        case HideBy::HideButton:
            QTest::mouseClick(bar.HideButton(), Qt::LeftButton);
            break;
        case HideBy::FloatingCloseBox:
            // Floated first, so the bar has a window of its own to close.
            bar.setFloating(true);
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            bar.windowHandle()->close();  // as the window manager's close box does
            break;
    }
    // Waits for the bar to hide. Its View item must then be unchecked while the other bar stays
    // shown.
    QVERIFY(fixture_->WaitFor([&] { return !bar.isVisible(); }, 5000));
    QVERIFY(!CheckedInOpenMenu(*frame_, item));
    QVERIFY(other.isVisible());

    // The View item shows the bar again. Only a bar that was closed while floating comes back
    // floating.
    item->trigger();
    QVERIFY(fixture_->WaitFor([&] { return bar.isVisible(); }, 5000));
    QVERIFY(CheckedInOpenMenu(*frame_, item));
    QCOMPARE(bar.isFloating(), hideBy == HideBy::FloatingCloseBox);
}

// Five rows per case. Requests 1 and 2 go to whichever shown part follows, and request 3 always
// goes to the list. Requests 0 and 4 emit nothing, so the focus stays outside. For example, with
// Input hidden both 1 and 2 go to the driver list, and with both hidden 1 stays outside while 2
// goes to the list.
void FramePanelsTest::moveFocusRequests_data() {
    QTest::addColumn<bool>("inputShown");
    QTest::addColumn<bool>("modulesShown");
    QTest::addColumn<int>("request");
    QTest::addColumn<Part>("focusAfter");
    struct Shown {
        const char* name;
        bool input;
        bool modules;
        Part after1;
        Part after2;
    };
    const Shown cases[] = {
        {"both shown", true, true, Part::Edit, Part::Drivers},
        {"Input hidden", false, true, Part::Drivers, Part::Drivers},
        {"Modules hidden", true, false, Part::Edit, Part::List},
        {"both hidden", false, false, Part::Outside, Part::List},
    };
    for (const Shown& shown : cases) {
        // Row names read like "both shown, 1".
        auto row = [&](int request, Part after) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(shown.name).arg(request)))
                << shown.input << shown.modules << request << after;
        };
        row(1, shown.after1);
        row(2, shown.after2);
        row(3, Part::List);
        row(0, Part::Outside);
        row(4, Part::Outside);
    }
}

// Each part's signal that the focus left it (1 the list, 2 the Input panel, 3 the Modules
// panel), with the focus outside the ring.
void FramePanelsTest::moveFocusRequests() {
    QFETCH(bool, inputShown);
    QFETCH(bool, modulesShown);
    QFETCH(int, request);
    QFETCH(Part, focusAfter);
    QVERIFY(StartFrame());
    frame_->InputBar().setVisible(inputShown);
    frame_->ModulesBar().setVisible(modulesShown);
    // The focus starts outside the ring, so any move comes only from the emitted signal.
    outside_->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), outside_);

    switch (request) {
        case 1:
            emit frame_->List().TabTyped();
            break;
        case 2:
            emit frame_->Input().FocusLeft();
            break;
        case 3:
            emit frame_->Modules().CommandListLeft();
            break;
        default:  // no part of the ring asks this
            break;
    }
    QWidget* expected = Widget(focusAfter);
    QVERIFY(fixture_->WaitFor([&] { return QApplication::focusWidget() == expected; }, 5000));
    // The focus must still be there after a further 50 ms.
    QTest::qWait(50);  // and nothing moves it on afterwards
    QCOMPARE(QApplication::focusWidget(), expected);
}

// Each ring starts and ends at the list and skips the parts of a hidden bar. Both shown takes five
// Tabs, and one bar hidden takes three.
void FramePanelsTest::tabRunsTheRing_data() {
    QTest::addColumn<bool>("inputShown");
    QTest::addColumn<bool>("modulesShown");
    QTest::addColumn<QList<Part>>("ring");
    using P = Part;
    QTest::newRow("both shown") << true << true << QList<Part>{P::List,    P::Edit,     P::History,
                                                               P::Drivers, P::Commands, P::List};
    QTest::newRow("Input hidden") << false << true
                                  << QList<Part>{P::List, P::Drivers, P::Commands, P::List};
    QTest::newRow("Modules hidden")
        << true << false << QList<Part>{P::List, P::Edit, P::History, P::List};
}

// Each Tab from where the focus is, until the focus has come round to the list again.
void FramePanelsTest::tabRunsTheRing() {
    QFETCH(bool, inputShown);
    QFETCH(bool, modulesShown);
    QFETCH(QList<Part>, ring);
    QVERIFY(StartFrame());
    QVERIFY(StartModuleAbc());
    frame_->InputBar().setVisible(inputShown);
    frame_->ModulesBar().setVisible(modulesShown);
    frame_->List().setFocus(Qt::MouseFocusReason);
    QVERIFY(fixture_->WaitFor([&] { return frame_->List().hasFocus(); }, 5000));
    // ring[0] is the list, which already has the focus. Each Tab goes to the current focus widget
    // and must bring the focus to ring[step].
    for (qsizetype step = 1; step < ring.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* expected = Widget(ring[step]);
        QVERIFY2(fixture_->WaitFor([&] { return QApplication::focusWidget() == expected; }, 5000),
                 qPrintable(QStringLiteral("step %1").arg(step)));
        QTest::qWait(30);
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

enum class LayoutChange { ModulesOnTop, InputFloating, InputWider, ModulesHidden };

void FramePanelsTest::layoutComesBackAtTheNextStart_data() {
    QTest::addColumn<LayoutChange>("change");
    QTest::newRow("Modules docked at the top, 150 high") << LayoutChange::ModulesOnTop;
    QTest::newRow("Input floating at (300, 200)") << LayoutChange::InputFloating;
    QTest::newRow("Input made wider") << LayoutChange::InputWider;
    QTest::newRow("Modules hidden") << LayoutChange::ModulesHidden;
}

void FramePanelsTest::layoutComesBackAtTheNextStart() {
    QFETCH(LayoutChange, change);
    // Every row starts from the same stored main window size, 760 by 460.
    fixture_->WriteSettingsFile("[Terv]\nMainWidth=760\nMainHeight=460\n");
    QVERIFY(StartFrame());
    SizingControlBar& input = frame_->InputBar();
    SizingControlBar& modules = frame_->ModulesBar();
    // Read before any change, so InputWider can check that the bar really grew.
    const int defaultWidth = input.width();
    switch (change) {
        case LayoutChange::ModulesOnTop:
            frame_->addDockWidget(Qt::TopDockWidgetArea, &modules);
            frame_->resizeDocks({&modules}, {150}, Qt::Vertical);
            break;
        case LayoutChange::InputFloating:
            input.setFloating(true);
            QVERIFY(QTest::qWaitForWindowExposed(&input));
            input.move(300, 200);
            break;
        case LayoutChange::InputWider:
            // Asks for the default width plus 80 pixels.
            frame_->resizeDocks({&input}, {defaultWidth + 80}, Qt::Horizontal);
            break;
        case LayoutChange::ModulesHidden:
            frame_->Actions().modules->trigger();
            break;
    }
    // Waits until the input bar is floating or has a width, then lets pending layout events run
    // before the geometry is recorded.
    QVERIFY(fixture_->WaitFor([&] { return input.isFloating() || input.width() > 0; }));
    QCoreApplication::processEvents();
    const QRect inputBefore = input.geometry();
    const QRect modulesBefore = modules.geometry();
    // Without a real change, a restored width equal to the default would prove nothing.
    QVERIFY(change != LayoutChange::InputWider || inputBefore.width() > defaultWidth);

    // Closing stores the layout and the new start restores it.
    Restart();
    SizingControlBar& inputAfter = frame_->InputBar();
    SizingControlBar& modulesAfter = frame_->ModulesBar();
    // Only ModulesOnTop moves the Modules bar. Every other change leaves it on the left.
    const Qt::DockWidgetArea modulesSide =
        change == LayoutChange::ModulesOnTop ? Qt::TopDockWidgetArea : Qt::LeftDockWidgetArea;
    QCOMPARE(frame_->dockWidgetArea(&modulesAfter), modulesSide);
    QCOMPARE(inputAfter.isFloating(), change == LayoutChange::InputFloating);
    QCOMPARE(modulesAfter.isVisible(), change != LayoutChange::ModulesHidden);
    QCOMPARE(CheckedInOpenMenu(*frame_, frame_->Actions().modules),
             change != LayoutChange::ModulesHidden);
    QCOMPARE(inputAfter.geometry(), inputBefore);
    // A hidden bar's geometry is not compared.
    if (change != LayoutChange::ModulesHidden) QCOMPARE(modulesAfter.geometry(), modulesBefore);
    if (change == LayoutChange::ModulesOnTop) QCOMPARE(modulesAfter.height(), 150);
}

void FramePanelsTest::floatingBarFarOffEveryScreenComesBack_data() {
    QTest::addColumn<QPoint>("savedAt");
    // Points well beyond the screens, one on each side.
    QTest::newRow("far right and below") << QPoint(9000, 7000);
    QTest::newRow("far left and above") << QPoint(-9000, -7000);
}

void FramePanelsTest::floatingBarFarOffEveryScreenComesBack() {
    QFETCH(QPoint, savedAt);
    QVERIFY(StartFrame());
    SizingControlBar& modules = frame_->ModulesBar();
    modules.setFloating(true);
    QVERIFY(QTest::qWaitForWindowExposed(&modules));
    modules.move(savedAt);
    // Waits until the bar lies on no screen by OnSomeScreen's measure, then keeps its size.
    QVERIFY(fixture_->WaitFor([&] { return !OnSomeScreen(modules.geometry()); }, 5000));
    const QSize size = modules.size();

    // The bar must come back still floating, moved onto a screen, and at the same size.
    Restart();
    SizingControlBar& restored = frame_->ModulesBar();
    QVERIFY(restored.isFloating());
    QVERIFY2(OnSomeScreen(restored.geometry()),
             qPrintable(QStringLiteral("%1,%2").arg(restored.x()).arg(restored.y())));
    QCOMPARE(restored.size(), size);
}

void FramePanelsTest::levelZeroTypedTurnsTheSelectedDriversIconsRed() {
    QVERIFY(StartFrame());
    QVERIFY(StartModuleAbc());
    QTreeWidget& commands = frame_->Modules().CommandList();
    Click(frame_->Modules().DriverList(), "ABC");
    // Before the command, CAT is the only red category.
    QCOMPARE(CategoriesNotRed(commands, {"GO"}), (QStringList{"ON", "IO"}));

    TypeLine(frame_->Input(), ".level 0");
    // After ".level 0" every category of ABC shows red. The list order stays CAT, ON, IO, GO.
    QVERIFY(fixture_->WaitFor([&] { return CategoriesNotRed(commands, {"GO"}).isEmpty(); }));
    QCOMPARE(Texts(commands), (QStringList{"CAT", "ON", "IO", "GO"}));
    // Newest first: ".level 0" above the empty line StartModuleAbc typed.
    QCOMPARE(Texts(frame_->Input().HistoryList()), (QStringList{".level 0", ""}));
}

void FramePanelsTest::emptyLineListsADriverStartedAfterTheWindow() {
    QVERIFY(StartFrame());
    QTreeWidget& drivers = frame_->Modules().DriverList();
    // ABC starts after the window, so the driver list is still empty.
    QCOMPARE(drivers.topLevelItemCount(), 0);
    abc_ = Emit({"--name", "ABC", "--category", "CAT:Red category:0"});
    QVERIFY(WaitForDrivers(fixture_->Link(), 1));
    TypeLine(frame_->Input(), "abc cat 10");
    // Lets any refresh queued by the command run before the check.
    QCoreApplication::processEvents();
    QCOMPARE(drivers.topLevelItemCount(), 0);  // a command refreshes only the command list

    TypeLine(frame_->Input(), "");
    QVERIFY(fixture_->WaitFor([&] { return Texts(drivers) == QStringList{"ABC"}; }, 5000));
}

void FramePanelsTest::doubleClickRefreshesNothingAndKeepsNoHistory() {
    QVERIFY(StartFrame());
    QVERIFY(StartModuleAbc());
    TypeLine(frame_->Input(), "abc on 3");
    QTreeWidget& commands = frame_->Modules().CommandList();
    Click(frame_->Modules().DriverList(), "ABC");
    // History snapshot before the double-click, which must leave it unchanged.
    const QStringList history = Texts(frame_->Input().HistoryList());
    // The tap is attached only after this, so that refresh is not recorded.
    QCoreApplication::processEvents();  // the typed line's own refresh is done
    MainFrameTap tap(fixture_->Calls(), *frame_);

    DoubleClick(commands, "CAT");
    // Waits until CAT's icon is no longer red. The tap must then hold no command list refresh.
    QVERIFY(fixture_->WaitFor([&] { return CategoriesNotRed(commands, {"GO"}).contains("CAT"); }));
    QTest::qWait(50);
    QVERIFY(std::find(tap.received.begin(), tap.received.end(), "commands") == tap.received.end());
    QCOMPARE(Texts(frame_->Input().HistoryList()), history);
}

void FramePanelsTest::coreKilledWhileThePanelsAreShown() {
    QVERIFY(StartFrame());
    QVERIFY(StartModuleAbc());
    Click(frame_->Modules().DriverList(), "ABC");
    // The core's exit status for a kill: 128 + 9 = 137, since SIGKILL is 9.
    QCOMPARE(fixture_->core.Stop(SIGKILL), 128 + SIGKILL);

    // Captures what the monitor prints while the command fails against the killed core.
    testsupport::StdoutCapture output;
    TypeLine(frame_->Input(), "abc cat 10");
    QCoreApplication::processEvents();
    QVERIFY(output.Take().find("DeviceIOControl failed\n") != std::string::npos);

    // Both panels still take what the user does, and the window answers.
    TypeLine(frame_->Input(), "");
    QVERIFY(fixture_->WaitFor(
        [&] { return frame_->Modules().DriverList().topLevelItemCount() == 0; }, 5000));
    QCOMPARE(Texts(frame_->Input().HistoryList()), (QStringList{"", "abc cat 10"}));
    QCOMPARE(frame_->Modules().CommandList().topLevelItemCount(), 0);
    // Further input reaches the history list, the driver list and the View item. The window must
    // stay shown and the Modules bar hides.
    QTest::keyClick(&frame_->Input().HistoryList(), Qt::Key_Down);
    QTest::mouseClick(frame_->Modules().DriverList().viewport(), Qt::LeftButton);
    frame_->Actions().modules->trigger();
    QVERIFY(!frame_->ModulesBar().isVisible());
    QVERIFY(frame_->isVisible());
}

}  // namespace mainwindowtest

QTEST_MAIN(mainwindowtest::FramePanelsTest)
#include "frame_panels_test.moc"
