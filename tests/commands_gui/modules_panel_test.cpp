// The Modules panel docked in the real monitor's window, against a real core and nxb-emit
// modules: what the lists show, what a double-click runs, how the lists follow commands and
// the empty line, drivers that leave, a core that dies, the focus and the icons' pixels.
#include "commands/gui/modules_panel.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

#include "commands/run_command_line.h"
#include "frame_fixture.h"
#include "list_test_support.h"
#include "silent_reports.h"
#include "stdout_capture.h"
#include "traceview/gui/trace_list_widget.h"

using mainwindowtest::FrameFixture;
using testsupport::ChildProcess;
using testsupport::StdoutCapture;

namespace {

// Icons are told apart by the exact colour of their centre pixel, so these values must be exact;
// kRed is a dark red, not pure red.
const QColor kGreen(0, 255, 0);
const QColor kRed(128, 0, 0);
const QColor kGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);

// The view line the tests wait for when a double-clicked command finds no driver to run on.
const char kNotFound[] = "Command not found, enter .h for help!";

// Prepends testsupport::kNxbEmitPath to the arguments; the tests reset the returned pointer to
// make a driver leave.
std::unique_ptr<ChildProcess> Emit(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::kNxbEmitPath);
    return std::make_unique<ChildProcess>(std::move(args));
}

// Reads the module's printed lines until `line` comes; false when it never does.
bool Printed(ChildProcess& module, const std::string& line) {
    // Each read waits up to 5 s, and lines before the match are consumed, so a later call starts
    // after them.
    while (auto printed = module.ReadLine(std::chrono::seconds(5))) {
        if (*printed == line) return true;
    }
    return false;
}

bool HasRowWithText(traceview::CKorvixView& view, std::string_view text) {
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText) == text) return true;
    return false;
}

// This is a substring match, used to prove that an echo line is absent.
bool HasRowContaining(traceview::CKorvixView& view, std::string_view text) {
    for (size_t i = 0; i < view.RowCount(); ++i)
        if (view.Row(i).Text(traceview::kColumnText).find(text) != std::string::npos) return true;
    return false;
}

// The icon is rendered at 16 x 16 and sampled at (8, 8), inside the shape.
QColor CentreColour(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// Each row as "name|description|colour of its icon".
QStringList CommandRows(QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list.topLevelItem(i);
        const QColor colour = CentreColour(item->icon(0));
        // Unknown colours keep their hex name, so a failing comparison shows what was actually
        // drawn.
        const QString name = colour == kGreen  ? "green"
                             : colour == kRed  ? "red"
                             : colour == kGrey ? "grey"
                                               : colour.name();
        rows << item->text(0) + "|" + item->text(1) + "|" + name;
    }
    return rows;
}

QStringList Texts(QTreeWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(0);
    return texts;
}

QTreeWidgetItem* Row(QTreeWidget& list, const QString& text) {
    // Returns the first exact match in column 0, or null when there is none.
    const QList<QTreeWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void Click(QTreeWidget& list, QTreeWidgetItem* item) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

void DoubleClick(QTreeWidget& list, QTreeWidgetItem* item) {
    // A click lands first, so the presses follow the pattern of a real double-click at the row's
    // centre.
    const QPoint at = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

QString SelectedDriver(QTreeWidget& list) {
    // Returns empty when there is no current item or it is not selected, so a cleared selection
    // reads as empty.
    QTreeWidgetItem* item = list.currentItem();
    return item != nullptr && item->isSelected() ? item->text(0) : QString();
}

}  // namespace

class ModulesPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void selectingADriverShowsCategoriesThenActions();
    void iconImages_data();
    void iconImages();
    void doubleClick_data();
    void doubleClick();
    void levelZeroTurnsEveryCategoryRed();
    void emptyLine_data();
    void emptyLine();
    void aDriverThatLeft();
    void enterAndEscapeChangeNothing_data();
    void enterAndEscapeChangeNothing();
    void tabMovesOnAndLeavingTheCommandListMovesTheFocus();
    void aCoreThatDies();
    void screenshot();

  private:
    void StartModulesAndPanel();
    void Select(const QString& driver);
    // Waits until the core has `count` drivers, asked past the panel's own registry.
    bool WaitForDrivers(uint32_t count);
    void RunLine(const std::string& line);

    std::unique_ptr<FrameFixture> fixture_;
    mainwindow::CMainFrame* frame_ = nullptr;
    std::unique_ptr<ChildProcess> abc_;
    std::unique_ptr<ChildProcess> def_;
    testsupport::SilentReports reports_;
    std::unique_ptr<commands::CommandInterpreter> interpreter_;
    commands::ModulesPanel* panel_ = nullptr;
};

void ModulesPanelTest::init() {
    // This runs before each test function, so each test gets its own frame, modules and panel.
    fixture_ = std::make_unique<FrameFixture>();
    QVERIFY2(fixture_->Problem().isEmpty(), qPrintable(fixture_->Problem()));
    fixture_->WriteSettingsFile("[Terv]\nMainWidth=760\nMainHeight=420\n");
    StartModulesAndPanel();
}

void ModulesPanelTest::cleanup() {
    // panel_ belongs to the dock widget inside the frame, so here it is only forgotten. The
    // fixture stops before the interpreter and the modules are released.
    panel_ = nullptr;
    fixture_->Stop();
    interpreter_.reset();
    abc_.reset();
    def_.reset();
    fixture_.reset();
}

void ModulesPanelTest::StartModulesAndPanel() {
    frame_ = fixture_->Start();
    QVERIFY(frame_ != nullptr);
    // One after the other, so the core lists them in this order.
    abc_ = Emit({"--name", "ABC", "--category", "CAT:Red category:0", "--category",
                 "ON:Green category:5", "--category", "---:Separator", "--action", "GO:Run it"});
    QVERIFY(WaitForDrivers(1));
    def_ = Emit({"--name", "DEF", "--category", "io:Input and output:3", "--action",
                 "reset:Reset the bus"});
    QVERIFY(WaitForDrivers(2));
    // The panel's commands report to the monitor's view, and its focus goes on as the frame's
    // own panel's does.
    interpreter_ =
        std::make_unique<commands::CommandInterpreter>(fixture_->Link(), fixture_->Calls());
    panel_ = new commands::ModulesPanel(*interpreter_);
    // The connection is queued, so the frame moves the focus only after the panel's own focus
    // handling returns; the focus test waits for it with QTRY_COMPARE.
    QObject::connect(
        panel_, &commands::ModulesPanel::CommandListLeft, frame_,
        [frame = frame_] { frame->MoveFocus(mainwindow::FocusLeaves::kModulesPanel); },
        Qt::QueuedConnection);
    auto* bar = new QDockWidget(QStringLiteral("Modules"), frame_);
    bar->setWidget(panel_);
    frame_->addDockWidget(Qt::LeftDockWidgetArea, bar);
    bar->show();
    // The dock is widened to 400 px so both lists have room for the geometry checks.
    frame_->resizeDocks({bar}, {400}, Qt::Horizontal);
    QVERIFY(QTest::qWaitForWindowExposed(panel_));
}

bool ModulesPanelTest::WaitForDrivers(uint32_t count) {
    // A fresh probe is made on each call and reports silently, so its count reflects the core now
    // rather than the panel interpreter's stored list. It is polled for up to 10000 ms.
    commands::CommandInterpreter probe(fixture_->Link(), reports_);
    return FrameFixture::WaitFor([&] { return probe.GetModuleCount() == count; }, 10000);
}

void ModulesPanelTest::Select(const QString& driver) {
    QTreeWidgetItem* row = Row(panel_->DriverList(), driver);
    QVERIFY2(row != nullptr, qPrintable(driver));
    Click(panel_->DriverList(), row);
    QCOMPARE(SelectedDriver(panel_->DriverList()), driver);
}

void ModulesPanelTest::RunLine(const std::string& line) {
    // Events are processed afterwards so posted reports and refreshes reach the view and the panel
    // before the test checks them.
    commands::RunCommandLine(*interpreter_, line);
    QCoreApplication::processEvents();
}

void ModulesPanelTest::selectingADriverShowsCategoriesThenActions() {
    // Driver rows follow the order in which the modules registered with the core.
    QCOMPARE(Texts(panel_->DriverList()), (QStringList{"ABC", "DEF"}));
    QCOMPARE(panel_->CommandList().topLevelItemCount(), 0);  // until a driver is selected

    Select("ABC");
    // Categories come first, then actions. A category at level 0 is red, one at level 5 is green,
    // and the --- row and the action are grey.
    QCOMPARE(CommandRows(panel_->CommandList()),
             (QStringList{"CAT|Red category|red", "ON|Green category|green", "---|Separator|grey",
                          "GO|Run it|grey"}));
    Select("DEF");
    QCOMPARE(CommandRows(panel_->CommandList()),
             (QStringList{"io|Input and output|green", "reset|Reset the bus|grey"}));

    QTreeWidget& commands = panel_->CommandList();
    QCOMPARE(commands.headerItem()->text(0), QStringLiteral("Command"));
    QCOMPARE(commands.headerItem()->text(1), QStringLiteral("Description"));
    QCOMPARE(commands.columnWidth(0), 75);
    QCOMPARE(commands.columnWidth(1), 250);
    QVERIFY(commands.header()->sectionsMovable());
    QCOMPARE(panel_->DriverList().headerItem()->text(0), QStringLiteral("Modules"));
    QCOMPARE(panel_->DriverList().columnWidth(0), 71);

    // Both lists sit 10 px inside the client area: the driver list is 75 wide, and the command
    // list runs from x + 90 to 5 px before the right edge. With a 400 px client width, the command
    // list is 305 wide.
    const QRect client = panel_->contentsRect();
    QCOMPARE(panel_->DriverList().geometry(),
             QRect(client.x() + 10, client.y() + 10, 75, client.height() - 20));
    QCOMPARE(commands.geometry(),
             QRect(client.x() + 90, client.y() + 10, client.width() - 95, client.height() - 20));
}

void ModulesPanelTest::iconImages_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("on") << int(commands::CommandIcon::kOn) << kGreen;
    QTest::newRow("off") << int(commands::CommandIcon::kOff) << kRed;
    QTest::newRow("action") << int(commands::CommandIcon::kAction) << kGrey;
    QTest::newRow("separator") << int(commands::CommandIcon::kSeparator) << kGrey;
}

// A shape 10 pixels across in the middle of 16 x 16 white pixels, in one colour, unblended.
void ModulesPanelTest::iconImages() {
    QFETCH(int, icon);
    QFETCH(QColor, colour);
    const QImage image =
        commands::ModulesPanel::IconImage(commands::CommandIcon(icon)).pixmap(16, 16).toImage();
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(image.pixelColor(8, 8), colour);
    QCOMPARE(image.pixelColor(0, 0), kWhite);
    QCOMPARE(image.pixelColor(15, 15), kWhite);
    // Row 8 and column 8 must each cross exactly 10 shape pixels, leaving 6 white ones.
    int across = 0;
    int down = 0;
    for (int i = 0; i < 16; ++i) {
        across += image.pixelColor(i, 8) == colour;
        down += image.pixelColor(8, i) == colour;
    }
    QCOMPARE(across, 10);
    QCOMPARE(down, 10);
    // Every pixel must be either the shape's colour or white, so any blended edge fails.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            QVERIFY(image.pixelColor(x, y) == colour || image.pixelColor(x, y) == kWhite);
}

void ModulesPanelTest::doubleClick_data() {
    QTest::addColumn<QString>("row");
    // Double-clicking a category flips it: the off CAT is set to 10, and the on ON is set to 0.
    // The separator and the action change nothing and print nothing.
    QTest::addColumn<QString>("colourAfter");
    QTest::addColumn<QString>("confirmation");  // empty: no line at all
    QTest::addColumn<QString>("printed");       // by the module; empty: nothing
    QTest::newRow("red category") << "CAT"
                                  << "green"
                                  << "ABC: Set \"CAT\"  (Red category) to 10"
                                  << "CATEGORY CAT 1 10";
    QTest::newRow("green category") << "ON"
                                    << "red"
                                    << "ABC: Set \"ON\"  (Green category) to 0"
                                    << "CATEGORY ON 0 0";
    QTest::newRow("separator") << "---"
                               << "grey"
                               << ""
                               << "";
    QTest::newRow("action") << "GO"
                            << "grey"
                            << ""
                            << "";
}

void ModulesPanelTest::doubleClick() {
    QFETCH(QString, row);
    QFETCH(QString, colourAfter);
    QFETCH(QString, confirmation);
    QFETCH(QString, printed);
    Select("ABC");
    QTreeWidget& commands = panel_->CommandList();
    traceview::CKorvixView& view = frame_->View();
    const size_t rowsBefore = view.RowCount();

    DoubleClick(commands, Row(commands, row));
    QTest::qWait(100);  // posted lines, if any, are shown
    QVERIFY(CommandRows(commands).contains(
        QRegularExpression("^" + QRegularExpression::escape(row) + "\\|.*\\|" + colourAfter)));
    // With no confirmation, the view gains no row and the module prints nothing within 300 ms.
    if (confirmation.isEmpty()) {
        QCOMPARE(view.RowCount(), rowsBefore);
        QVERIFY(!abc_->ReadLine(std::chrono::milliseconds(300)));
        return;
    }
    QVERIFY(HasRowWithText(view, confirmation.toStdString()));
    QCOMPARE(view.RowCount(), rowsBefore + 1);  // not echoed
    QVERIFY(!HasRowContaining(view, "ABC " + row.toStdString() + "  "));
    // The module's own printout confirms the change reached it.
    QVERIFY(Printed(*abc_, printed.toStdString()));
    // The registry's copy agrees with the icon, so a refresh keeps it.
    panel_->RefreshCommandList();
    QVERIFY(
        CommandRows(commands).contains(QRegularExpression("^" + row + "\\|.*\\|" + colourAfter)));
}

void ModulesPanelTest::levelZeroTurnsEveryCategoryRed() {
    Select("ABC");
    // With level 0, the category that was on turns off, and so does DEF's io, so the level covers
    // every driver.
    RunLine(".level 0");
    QVERIFY(Printed(*abc_, "CATEGORY ON 0 0"));
    // Refreshing rereads the commands, so the red ON row shows that the registry followed the
    // change.
    panel_->RefreshCommandList();
    QCOMPARE(CommandRows(panel_->CommandList()),
             (QStringList{"CAT|Red category|red", "ON|Green category|red", "---|Separator|grey",
                          "GO|Run it|grey"}));
    Select("DEF");
    QCOMPARE(CommandRows(panel_->CommandList()),
             (QStringList{"io|Input and output|red", "reset|Reset the bus|grey"}));
}

void ModulesPanelTest::emptyLine_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("selectedLeaves");
    QTest::addColumn<QStringList>("driversAfter");
    QTest::addColumn<QStringList>("commandsAfter");
    // In both rows NEW registers. In the second row DEF also leaves, and the panel must then clear
    // both the selection and the commands.
    QTest::newRow("still registered")
        << "DEF" << false << QStringList{"ABC", "DEF", "NEW"}
        << QStringList{"io|Input and output|green", "reset|Reset the bus|grey"};
    QTest::newRow("left") << "DEF" << true << QStringList{"ABC", "NEW"} << QStringList{};
}

void ModulesPanelTest::emptyLine() {
    QFETCH(QString, selected);
    QFETCH(bool, selectedLeaves);
    QFETCH(QStringList, driversAfter);
    QFETCH(QStringList, commandsAfter);
    Select(selected);
    auto added = Emit({"--name", "NEW", "--category", "x:New one"});
    // Resetting DEF's process makes it leave the core.
    if (selectedLeaves) def_.reset();
    QVERIFY(WaitForDrivers(uint32_t(driversAfter.size())));
    panel_->RefreshCommandList();  // as after any command: the lists stay until the empty line
    QVERIFY(!Texts(panel_->DriverList()).contains("NEW"));

    // The empty line is what lets the registry follow the core; RefreshModuleList then shows NEW
    // and drops any driver that left.
    RunLine("");
    panel_->RefreshModuleList();
    QCOMPARE(Texts(panel_->DriverList()), driversAfter);
    // A selection on a driver that is still present survives the refresh, while one on a driver
    // that left is cleared.
    QCOMPARE(SelectedDriver(panel_->DriverList()), selectedLeaves ? QString() : selected);
    QCOMPARE(CommandRows(panel_->CommandList()), commandsAfter);
}

void ModulesPanelTest::aDriverThatLeft() {
    // DEF leaves while the panel still shows it and its commands.
    Select("DEF");
    def_.reset();
    QVERIFY(WaitForDrivers(1));
    traceview::CKorvixView& view = frame_->View();

    QTreeWidget& commands = panel_->CommandList();
    // Its io row still exists, and double-clicking it ends in the not-found line instead of a
    // change.
    DoubleClick(commands, Row(commands, "io"));
    QVERIFY(FrameFixture::WaitFor([&] { return HasRowWithText(view, kNotFound); }, 5000));

    Select("ABC");
    Select("DEF");  // still listed until the empty line, but without commands
    QCOMPARE(commands.topLevelItemCount(), 0);
    // The frame staying visible shows that the failed command took nothing down with it.
    QVERIFY(frame_->isVisible());
}

void ModulesPanelTest::enterAndEscapeChangeNothing_data() {
    QTest::addColumn<bool>("inCommandList");
    QTest::addColumn<int>("key");
    QTest::newRow("driver list, Enter") << false << int(Qt::Key_Return);
    QTest::newRow("driver list, Escape") << false << int(Qt::Key_Escape);
    QTest::newRow("command list, Enter") << true << int(Qt::Key_Return);
    QTest::newRow("command list, Escape") << true << int(Qt::Key_Escape);
}

// Enter and Escape on either list must leave the focus, the selection, the rows and the view
// untouched, and Escape must not hide the panel.
void ModulesPanelTest::enterAndEscapeChangeNothing() {
    QFETCH(bool, inCommandList);
    QFETCH(int, key);
    Select("ABC");
    QTreeWidget& list = inCommandList ? panel_->CommandList() : panel_->DriverList();
    Click(list, list.topLevelItem(0));
    // The focus arrives through the click's event handling, so QTRY waits for it.
    QTRY_COMPARE(QApplication::focusWidget(), &list);
    const QStringList rowsBefore = CommandRows(panel_->CommandList());
    const size_t viewRowsBefore = frame_->View().RowCount();

    QTest::keyClick(&list, Qt::Key(key));
    QTest::qWait(50);
    QVERIFY(panel_->isVisible());
    QCOMPARE(QApplication::focusWidget(), &list);
    QCOMPARE(SelectedDriver(panel_->DriverList()), QStringLiteral("ABC"));
    QCOMPARE(CommandRows(panel_->CommandList()), rowsBefore);
    QCOMPARE(frame_->View().RowCount(), viewRowsBefore);
}

// The driver list, then the command list; leaving the command list, the frame moves the focus
// on to the trace view.
void ModulesPanelTest::tabMovesOnAndLeavingTheCommandListMovesTheFocus() {
    frame_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame_));
    Select("ABC");
    QTRY_COMPARE(QApplication::focusWidget(), &panel_->DriverList());

    // Tab moves the focus from the driver list to the command list, and the command list keeps it.
    QTest::keyClick(&panel_->DriverList(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &panel_->CommandList());
    QTest::qWait(50);  // the driver list leaving moves nothing
    QCOMPARE(QApplication::focusWidget(), &panel_->CommandList());

    // Moving the focus away from the command list emits CommandListLeft, and its queued slot moves
    // the focus on to the frame's list, so the driver list holds the focus only briefly.
    panel_->DriverList().setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), &panel_->DriverList());
    QTRY_COMPARE(QApplication::focusWidget(), &frame_->List());
}

void ModulesPanelTest::aCoreThatDies() {
    Select("ABC");
    // SIGKILL ends the core at once, and Stop reports this as 128 plus the signal number.
    QCOMPARE(fixture_->core.Stop(SIGKILL), 128 + SIGKILL);
    QTreeWidget& commands = panel_->CommandList();

    // Stdout is captured around the double-click to catch the failed device call's message.
    StdoutCapture doubleClickOutput;
    DoubleClick(commands, Row(commands, "CAT"));
    // The failed call leaves the not-found line in the view, as it does for a driver that left.
    QVERIFY(FrameFixture::WaitFor([&] { return HasRowWithText(frame_->View(), kNotFound); }, 5000));
    QVERIFY(doubleClickOutput.Take().find("DeviceIOControl failed\n") != std::string::npos);

    panel_->RefreshCommandList();  // the failed rebuild left no drivers
    QCOMPARE(commands.topLevelItemCount(), 0);

    // Rebuilding the module list against the dead core fails the same way and empties both lists.
    StdoutCapture refreshOutput;
    panel_->RefreshModuleList();
    QVERIFY(refreshOutput.Take().find("DeviceIOControl failed\n") != std::string::npos);
    QCOMPARE(panel_->DriverList().topLevelItemCount(), 0);
    QCOMPARE(commands.topLevelItemCount(), 0);

    // Clicking the empty list and pressing Down must not close the panel or the frame.
    QTest::mouseClick(panel_->DriverList().viewport(), Qt::LeftButton);
    QTest::keyClick(&panel_->DriverList(), Qt::Key_Down);
    QVERIFY(panel_->isVisible());
    QVERIFY(frame_->isVisible());
}

void ModulesPanelTest::screenshot() {
    const QString folder = traceview::testing::ScreenshotFolder();
    if (folder.isEmpty()) QSKIP("KORVIX_SCREENSHOT_DIR is not set");
    Select("ABC");
    // A selected command row beside the driver list's selection without the focus.
    Click(panel_->CommandList(), Row(panel_->CommandList(), "ON"));
    QTest::qWait(100);
    const QString path = folder + "/modules-panel.png";
    // The whole frame is grabbed, so the image shows the panel docked beside the trace view.
    QVERIFY2(frame_->grab().toImage().save(path), qPrintable(path));
}

QTEST_MAIN(ModulesPanelTest)
#include "modules_panel_test.moc"
