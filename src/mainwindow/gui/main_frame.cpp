#include "mainwindow/gui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/gui/modules_panel.h"
#include "commands/run_command_line.h"
#include "commands/text_case.h"
#include "mainwindow/gui/font_conversion.h"
#include "mainwindow/gui/frame_status_bar.h"
#include "mainwindow/gui/input_panel.h"
#include "mainwindow/gui/sizing_control_bar.h"
#include "mainwindow/screen_fit.h"
#include "program_icon.h"
#include "traceview/gui/about_dialog.h"
#include "traceview/gui/filter_bar.h"
#include "traceview/gui/find_bar.h"
#include "traceview/gui/row_marker.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindow {
namespace {

// The docking layout's place in the settings: its own section, named after the program.
constexpr std::string_view kBarStateSection = "Korvix";
constexpr std::string_view kBarStateEntry = "State";
constexpr std::string_view kStatusBarEntry = "StatusBar";

constexpr int kToolBarIconSize = 16;

// Shown unless hidden on purpose: a bar of a minimized or not yet shown frame still counts.
bool IsShown(const QWidget& bar) {
    return !bar.isHidden();
}

// A panel that floats in a window of its own takes the keyboard only with that window active.
// Nothing is brought forward while the user is in another program.
void BringWindowForward(QWidget& widget) {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != widget.window()) widget.activateWindow();
}

void FocusInto(QWidget& widget) {
    BringWindowForward(widget);
    widget.setFocus(Qt::OtherFocusReason);
}

WindowRect ToWindowRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

std::vector<std::string> RegisteredModuleNames(commands::CommandInterpreter& interpreter) {
    std::vector<std::string> names;
    const uint32_t count = interpreter.GetModuleCount();
    driverlink::ClientDriverRecord record{};
    for (uint32_t index = 0; index < count && interpreter.GetClientDriver(record, index); ++index)
        names.emplace_back(commands::FieldText(record.name));
    return names;
}

std::vector<WindowRect> AvailableScreenAreas() {
    std::vector<WindowRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(ToWindowRect(screen->availableGeometry()));
    return areas;
}

}  // namespace

CMainFrame::CMainFrame(app::CKorvixDoc& document, commands::CommandReports& reports,
                       platform::QtSettingsStore& settings, traceview::FileDialog& fileDialog,
                       const traceview::SystemInfoSource& systemInfo)
    : interpreter_(document.Link(), reports),
      document_(document),
      settings_(settings),
      systemInfo_(systemInfo),
      view_(std::make_unique<traceview::CKorvixView>(
          [this](std::string_view word) { return interpreter_.IsModuleNameRefreshing(word); },
          document.ViewReady(), settings, fileDialog, systemInfo)),
      list_(new traceview::TraceListWidget(*view_, this)),
      findBar_(new traceview::FindBar(*list_, this)),
      rowMarker_(std::make_unique<traceview::RowMarker>(*findBar_, *view_)),
      actions_(CreateFrameActions(this)),
      toolBar_(new QToolBar(QStringLiteral("Symbolleiste"), this)),
      statusBar_(new FrameStatusBar(this)) {
    SetDocumentName({});
    setWindowIcon(resources::ProgramIcon());
    setCentralWidget(ListArea());
    list_->SetRowMarking(rowMarker_.get());

    FillMenuBar(*menuBar(), actions_);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(kToolBarIconSize, kToolBarIconSize));
    FillToolBar(*toolBar_, actions_);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    AddFilterBar();
    setStatusBar(statusBar_);
    CreatePanelBars();
    ConnectCommands();

    RestorePlacement();
    LoadBarState();
    if (std::optional<FontRecord> font = FrameSettings(settings_).ReadFont()) SetFrameFont(*font);
    UpdateCommandStates();
    // The list is where the user starts: typing there goes nowhere else.
    list_->setFocus(Qt::OtherFocusReason);
}

QWidget* CMainFrame::ListArea() {
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(findBar_);
    return area;
}

// Below the toolbar, closed until View, Filter or the list's context menu opens it.
void CMainFrame::AddFilterBar() {
    filterBar_ = new traceview::FilterBar(
        *list_, [this] { return RegisteredModuleNames(interpreter_); }, this);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, filterBar_);
    filterBar_->hide();
    list_->SetRowNarrowing(filterBar_);
}

void CMainFrame::CreatePanelBars() {
    // A bar hosts one panel and shows no tabs: two bars never share one place.
    setDockOptions(QMainWindow::AnimatedDocks);
    inputPanel_ = new InputPanel(
        [this](std::string_view line) { commands::RunCommandLine(interpreter_, line); });
    modulesPanel_ = new commands::ModulesPanel(interpreter_);
    inputBar_ = AddPanelBar(*inputPanel_, QStringLiteral("Input"), kInputBarId);
    modulesBar_ = AddPanelBar(*modulesPanel_, QStringLiteral("Modules"), kModulesBarId);
    SetFocusRing();
    ConnectFocusRing();
}

// Bars added later go below the ones before them on the left edge.
SizingControlBar* CMainFrame::AddPanelBar(QWidget& panel, const QString& title, int id) {
    auto* bar = new SizingControlBar(this);
    panel.resize(panel.sizeHint());
    bar->Create(*this, panel, title, id);
    addDockWidget(Qt::LeftDockWidgetArea, bar, Qt::Vertical);
    return bar;
}

// The Qt order of Tab matches the ring where it can; the messages the parts post take the
// focus on where a bar is hidden or floats in a window of its own. Set while every part is
// still in the frame's window: a floating bar keeps its place in the order.
void CMainFrame::SetFocusRing() {
    setTabOrder(list_, &inputPanel_->CommandEdit());
    setTabOrder(&inputPanel_->CommandEdit(), &inputPanel_->HistoryList());
    setTabOrder(&inputPanel_->HistoryList(), &modulesPanel_->DriverList());
    setTabOrder(&modulesPanel_->DriverList(), &modulesPanel_->CommandList());
}

CMainFrame::~CMainFrame() {
    document_.ViewReady().store(0);
    // The list observes the view: it goes first, after the find bar that follows it.
    list_->SetRowMarking(nullptr);
    delete findBar_;
    delete list_;
}

void CMainFrame::ConnectCommands() {
    connect(actions_.open, &QAction::triggered, this, [this] { document_.OnFileOpen(); });
    connect(actions_.save, &QAction::triggered, this, [this] { document_.OnFileSave(); });
    connect(actions_.saveAs, &QAction::triggered, this, [this] { document_.OnFileSaveAs(); });
    connect(actions_.exit, &QAction::triggered, this, &QWidget::close);
    connect(actions_.setFont, &QAction::triggered, this, &CMainFrame::OnSetFont);
    connect(actions_.toolBar, &QAction::triggered, toolBar_, &QWidget::setVisible);
    connect(actions_.statusBar, &QAction::triggered, statusBar_, &QWidget::setVisible);
    connect(actions_.about, &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(actions_.newDocument, &QAction::triggered, this, &CMainFrame::OnFileNew);
    ConnectPanelBar(actions_.input, inputBar_);
    ConnectPanelBar(actions_.modules, modulesBar_);
    ConnectListCommands();
    // Check marks come up to date whenever a menu opens.
    for (QAction* menu : menuBar()->actions()) {
        connect(menu->menu(), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
        statusBar_->WatchMenu(*menu->menu());
    }
}

void CMainFrame::ConnectListCommands() {
    traceview::TraceListWidget* list = list_;
    connect(actions_.logToFile, &QAction::triggered, list, [list] { list->LogToFile(); });
    connect(actions_.print, &QAction::triggered, list, [list] { list->Print(); });
    connect(actions_.setMaxLines, &QAction::triggered, list, [list] { list->SetMaxLines(); });
    connect(actions_.clearDebug, &QAction::triggered, list, [list] { list->ClearDebug(); });
    connect(actions_.scrolling, &QAction::triggered, list, [list] { list->ToggleScrolling(); });
    connect(actions_.highlight, &QAction::triggered, list, [list] { list->Highlight(); });
    connect(actions_.copy, &QAction::triggered, list, [list] { list->CopySelectedRows(); });
    connect(actions_.highlightRules, &QAction::triggered, list,
            [list] { list->EditHighlightRules(); });
    connect(list, &traceview::TraceListWidget::autoScrollChanged, actions_.scrolling,
            &QAction::setChecked);
    connect(actions_.pause, &QAction::triggered, list, [list] { list->TogglePause(); });
    connect(list, &traceview::TraceListWidget::pausedChanged, actions_.pause, &QAction::setChecked);
    connect(actions_.filter, &QAction::triggered, filterBar_, &QWidget::setVisible);
    connect(filterBar_, &QToolBar::visibilityChanged, actions_.filter,
            [this] { actions_.filter->setChecked(!filterBar_->isHidden()); });
    connect(&list->Model(), &traceview::TraceListModel::countsChanged, this,
            &CMainFrame::ShowListState);
    ConnectFindCommands();
}

void CMainFrame::ConnectFindCommands() {
    traceview::FindBar* bar = findBar_;
    connect(actions_.find, &QAction::triggered, bar, [bar] { bar->Open(); });
    connect(actions_.findNext, &QAction::triggered, bar, [bar] { bar->FindNext(); });
    connect(actions_.findPrevious, &QAction::triggered, bar, [bar] { bar->FindPrevious(); });
}

void CMainFrame::ShowListState() {
    const traceview::TraceListModel& model = list_->Model();
    statusBar_->ShowListState(model.Paused(), model.RowsSincePause(), model.Filtering(),
                              model.ShownRowCount(), model.AllRowCount());
}

// The View item hides a shown bar and shows a hidden one; its check mark follows the bar
// however it was hidden (the item, the bar's hide button, a floating bar's close box).
void CMainFrame::ConnectPanelBar(QAction* viewItem, SizingControlBar* bar) {
    connect(viewItem, &QAction::triggered, bar, [bar] { bar->setVisible(!IsShown(*bar)); });
    connect(bar, &QDockWidget::visibilityChanged, viewItem,
            [viewItem, bar] { viewItem->setChecked(IsShown(*bar)); });
}

void CMainFrame::UpdateCommandStates() {
    actions_.logToFile->setChecked(view_->Logging());
    actions_.scrolling->setChecked(list_->AutoScroll());
    actions_.pause->setChecked(list_->Paused());
    actions_.filter->setChecked(!filterBar_->isHidden());
    actions_.toolBar->setChecked(!toolBar_->isHidden());
    actions_.statusBar->setChecked(!statusBar_->isHidden());
    actions_.input->setChecked(IsShown(*inputBar_));
    actions_.modules->setChecked(IsShown(*modulesBar_));
}

void CMainFrame::InitialUpdate() {
    list_->OnInitialUpdate(GetFrameFont());
}

bool CMainFrame::ShowMaximized() const {
    return FrameSettings(settings_).ReadShowMaximized();
}

void CMainFrame::SetDocumentName(const QString& fileName) {
    setWindowTitle(fileName.isEmpty() ? QStringLiteral("Korvix")
                                      : QStringLiteral("Korvix - ") + fileName);
}

void CMainFrame::RestorePlacement() {
    const WindowRect rect = FrameSettings(settings_).ReadPlacement();
    move(rect.left, rect.top);
    resize(rect.width, rect.height);
}

void CMainFrame::LoadBarState() {
    // A layout that cannot be read leaves the bars where they are.
    restoreState(settings_.GetProfileBinary(kBarStateSection, kBarStateEntry));
    statusBar_->setVisible(settings_.GetProfileInt(kBarStateSection, kStatusBarEntry, 1) != 0);
    FitFloatingBarsOntoScreens();
}

// A layout saved with another monitor arrangement can leave a floating bar where no screen
// shows it; it comes back onto the nearest screen.
void CMainFrame::FitFloatingBarsOntoScreens() {
    const std::vector<WindowRect> screens = AvailableScreenAreas();
    for (SizingControlBar* bar : {inputBar_, modulesBar_}) {
        if (!bar->isFloating()) continue;
        const WindowRect fitted = FitOntoScreens(ToWindowRect(bar->geometry()), screens);
        bar->setGeometry(fitted.left, fitted.top, fitted.width, fitted.height);
    }
}

void CMainFrame::SaveBarState() {
    settings_.WriteProfileBinary(kBarStateSection, kBarStateEntry, saveState());
    settings_.WriteProfileInt(kBarStateSection, kStatusBarEntry, statusBar_->isHidden() ? 0 : 1);
}

FrameShowState CMainFrame::ShowState() const {
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) return FrameShowState::Minimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) return FrameShowState::Maximized;
    return FrameShowState::Normal;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!settingsSaved_) SaveSettings();
    settingsSaved_ = true;
    event->accept();
}

void CMainFrame::SaveSettings() {
    view_->SaveColumnWidths();
    FrameSettings settings(settings_);
    if (frameFontRecord_) settings.WriteFont(*frameFontRecord_);
    // x() and y() are the position of the window with its frame, width() and height() its size
    // inside the frame: move() and resize() take them back unchanged at the next start.
    if (settings.WriteWindowOnClose(ShowState(), {x(), y(), width(), height()})) SaveBarState();
    settings_.Sync();
}

void CMainFrame::SetFrameFont(const FontRecord& record) {
    std::optional<FontRequest> request = FontRequestFor(record);
    if (!request) {
        frameFontRecord_.reset();
        frameFont_.reset();
        return;
    }
    frameFontRecord_ = record;
    frameFont_ = ToQFont(*request);
}

void CMainFrame::OnSetFont() {
    const double dotsPerInch = logicalDpiY();
    QFontDialog dialog(InPoints(frameFont_ ? *frameFont_ : list_->ListFont(), dotsPerInch), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted) return;
    SetFrameFont(FontRecordFor(ToFontRequest(dialog.selectedFont(), dotsPerInch)));
    if (frameFont_) list_->SetListFont(*frameFont_);
}

// New reuses the one document: the connection stays, the view runs its initial update again.
void CMainFrame::OnFileNew() {
    document_.OnNewDocument();
    SetDocumentName({});
    InitialUpdate();
}

void CMainFrame::OnAbout() {
    traceview::AboutDialog dialog(systemInfo_, this);
    dialog.exec();
}

void CMainFrame::RefreshCommandList() {
    modulesPanel_->RefreshCommandList();
}

void CMainFrame::RefreshModuleList() {
    modulesPanel_->RefreshModuleList();
}

// Queued, as the parts signal while Qt still moves the focus: the frame hands it on after.
void CMainFrame::ConnectFocusRing() {
    connect(
        list_, &traceview::TraceListWidget::TabTyped, this,
        [this] { MoveFocus(FocusLeaves::kList); }, Qt::QueuedConnection);
    connect(
        inputPanel_, &InputPanel::FocusLeft, this, [this] { MoveFocus(FocusLeaves::kInputPanel); },
        Qt::QueuedConnection);
    connect(
        modulesPanel_, &commands::ModulesPanel::CommandListLeft, this,
        [this] { MoveFocus(FocusLeaves::kModulesPanel); }, Qt::QueuedConnection);
}

void CMainFrame::MoveFocus(FocusLeaves from) {
    switch (from) {
        case FocusLeaves::kList:
            if (IsShown(*inputBar_)) {
                BringWindowForward(*inputPanel_);
                inputPanel_->FocusRememberedControl();
            } else if (IsShown(*modulesBar_)) {
                FocusInto(modulesPanel_->DriverList());
            }
            break;
        case FocusLeaves::kInputPanel:
            FocusDriverListElseList();
            break;
        case FocusLeaves::kModulesPanel:
            FocusInto(*list_);
            break;
    }
}

void CMainFrame::FocusDriverListElseList() {
    if (IsShown(*modulesBar_))
        FocusInto(modulesPanel_->DriverList());
    else
        FocusInto(*list_);
}

}  // namespace mainwindow
