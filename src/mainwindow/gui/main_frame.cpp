#include "mainwindow/gui/main_frame.h"

#include <QCloseEvent>
#include <QFontDialog>
#include <QMenuBar>
#include <QToolBar>

#include "driverlink/trace_delivery.h"
#include "mainwindow/gui/font_conversion.h"
#include "mainwindow/gui/frame_status_bar.h"
#include "platform/application.h"
#include "platform/messages.h"
#include "program_icon.h"
#include "traceview/gui/about_dialog.h"
#include "traceview/gui/trace_list_widget.h"

namespace mainwindow {
namespace {

// The docking layout's place in the settings: its own section, named after the program.
constexpr std::string_view kBarStateSection = "Korvix";
constexpr std::string_view kBarStateEntry = "State";
constexpr std::string_view kStatusBarEntry = "StatusBar";

constexpr int kToolBarIconSize = 16;

}  // namespace

CMainFrame::CMainFrame(driverlink::CKorvixDoc& document, platform::QtSettingsStore& settings,
                       traceview::FileDialog& fileDialog,
                       const traceview::SystemInfoSource& systemInfo)
    : document_(document),
      settings_(settings),
      systemInfo_(systemInfo),
      view_(std::make_unique<traceview::CKorvixView>(
          [this](std::string_view word) { return interpreter_.IsModuleName(word); },
          driverlink::ViewReady, settings, fileDialog, systemInfo)),
      list_(new traceview::TraceListWidget(*view_, this)),
      actions_(CreateFrameActions(this)),
      toolBar_(new QToolBar(QStringLiteral("Symbolleiste"), this)),
      statusBar_(new FrameStatusBar(this)) {
    SetDocumentName({});
    setWindowIcon(resources::ProgramIcon());
    setCentralWidget(list_);

    FillMenuBar(*menuBar(), actions_);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(kToolBarIconSize, kToolBarIconSize));
    FillToolBar(*toolBar_, actions_);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    setStatusBar(statusBar_);
    ConnectCommands();

    RestorePlacement();
    LoadBarState();
    if (std::optional<FontRecord> font = FrameSettings(settings_).ReadFont()) SetFrameFont(*font);
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    driverlink::ViewReady.store(0);
    // The list observes the view: it goes first.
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
    ConnectListCommands();
    // Check marks come up to date whenever a menu opens.
    for (QAction* menu : menuBar()->actions())
        connect(menu->menu(), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

void CMainFrame::ConnectListCommands() {
    traceview::TraceListWidget* list = list_;
    connect(actions_.logToFile, &QAction::triggered, list, [list] { list->LogToFile(); });
    connect(actions_.print, &QAction::triggered, list, [list] { list->Print(); });
    connect(actions_.setMaxLines, &QAction::triggered, list, [list] { list->SetMaxLines(); });
    connect(actions_.clearDebug, &QAction::triggered, list, [list] { list->ClearDebug(); });
    connect(actions_.scrolling, &QAction::triggered, list, [list] { list->ToggleScrolling(); });
    connect(actions_.highlight, &QAction::triggered, list, [list] { list->Highlight(); });
    connect(list, &traceview::TraceListWidget::autoScrollChanged, actions_.scrolling,
            &QAction::setChecked);
}

void CMainFrame::UpdateCommandStates() {
    actions_.logToFile->setChecked(view_->Logging());
    actions_.scrolling->setChecked(list_->AutoScroll());
    actions_.toolBar->setChecked(!toolBar_->isHidden());
    actions_.statusBar->setChecked(!statusBar_->isHidden());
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
    auto& application = platform::Application::Instance();
    if (application.Loop() != nullptr && application.ActiveView() != nullptr)
        application.Loop()->Send(application.ActiveView(), platform::WM_SAVECOLUMNS, 0, 0);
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

intptr_t CMainFrame::HandleMessage(uint32_t message, platform::WParam wParam, platform::LParam) {
    // The refresh requests are for the Modules panel, which this window does not have yet.
    if (message == platform::WM_MOVEFOCUS) MoveFocus(wParam);
    return 0;
}

// Without the Input and Modules panels, 1 (from the list) finds no panel to go to, and 2 and
// 3 (from the panels) lead back to the list.
void CMainFrame::MoveFocus(platform::WParam request) {
    if (request == 2 || request == 3) list_->setFocus(Qt::OtherFocusReason);
}

}  // namespace mainwindow
