#pragma once
// CMainFrame: the monitor's one top-level window. It owns the command interpreter, the trace
// view with its list, the toolbar, the status bar, the list font, and the Input and Modules
// panels in their docking bars (both docked at the left edge at first, Input above); it keeps
// the window's placement, the docking layout and the font in the settings across runs, and
// takes the refresh requests for the Modules panel.
//
// The keyboard focus runs a ring with Tab: list, command edit box, history list, driver list,
// command list, list. Each part signals when the focus leaves it; the frame takes that as a
// queued call and hands the focus on, skipping the panels whose bar is hidden.
//
// Usage (on the user-interface thread, after the document has opened the connection):
//
//     mainwindow::CMainFrame frame(document, calls, settings, fileDialog, systemInfoSource);
//     calls.AttachModuleLists(&frame);
//     calls.AttachView(&frame.View());
//     frame.InitialUpdate();   // columns, system report, ViewReady = 1, the stored font
//     frame.show();            // or showMaximized() when ShowMaximized()
//     ...                      // closing the window stores the settings
//     calls.AttachView(nullptr);   // then destroy the frame, then the document
#include <QFont>
#include <QMainWindow>
#include <memory>
#include <optional>

#include "app/korvix_doc.h"
#include "commands/command_interpreter.h"
#include "mainwindow/font_record.h"
#include "mainwindow/frame_settings.h"
#include "mainwindow/gui/frame_actions.h"
#include "platform/qt/qt_settings_store.h"
#include "traceview/file_dialog.h"
#include "traceview/korvix_view.h"
#include "traceview/system_info.h"

class QToolBar;

namespace commands {
class ModulesPanel;
}

namespace traceview {
class FindBar;
class RowMarker;
class FilterBar;
class TraceListWidget;
}  // namespace traceview

namespace mainwindow {

class FrameStatusBar;
class InputPanel;
class SizingControlBar;

// Where the focus leaves the ring's part it was in.
enum class FocusLeaves { kList = 1, kInputPanel = 2, kModulesPanel = 3 };

class CMainFrame final : public QMainWindow, public commands::ModuleListRefresh {
    Q_OBJECT

  public:
    // The pieces passed in must outlive the frame. Reads the module registry from the core,
    // builds the window and applies the stored placement, docking layout and font.
    CMainFrame(app::CKorvixDoc& document, commands::CommandReports& reports,
               platform::QtSettingsStore& settings, traceview::FileDialog& fileDialog,
               const traceview::SystemInfoSource& systemInfo);
    // The view takes no trace block from the start of the destruction on.
    ~CMainFrame() override;

    // The docking bars' ids: their objectNames in the saved layout are "Bar<id>".
    static constexpr int kInputBarId = 130;
    static constexpr int kModulesBarId = 132;

    // The focus goes to the next part of the ring whose bar is shown.
    void MoveFocus(FocusLeaves from);

    // The refresh requests go to the Modules panel.
    void RefreshCommandList() override;
    void RefreshModuleList() override;

    // The view's initial update, with the frame's font when there is one.
    void InitialUpdate();
    // Whether the stored settings ask for the window maximized at start-up.
    bool ShowMaximized() const;
    // The title "Korvix", followed by the name of the file shown when there is one.
    void SetDocumentName(const QString& fileName);
    // The font chosen for the list (or stored), if any.
    const QFont* GetFrameFont() const { return frameFont_ ? &*frameFont_ : nullptr; }

    traceview::CKorvixView& View() { return *view_; }
    commands::CommandInterpreter& Interpreter() { return interpreter_; }
    traceview::TraceListWidget& List() { return *list_; }
    traceview::FindBar& Find() { return *findBar_; }
    const FrameActions& Actions() const { return actions_; }
    QToolBar& ToolBar() { return *toolBar_; }
    traceview::FilterBar& FilterBar() { return *filterBar_; }
    FrameStatusBar& StatusBar() { return *statusBar_; }
    InputPanel& Input() { return *inputPanel_; }
    commands::ModulesPanel& Modules() { return *modulesPanel_; }
    SizingControlBar& InputBar() { return *inputBar_; }
    SizingControlBar& ModulesBar() { return *modulesBar_; }

  protected:
    // The close sequence: column widths, font, window state and docking layout to the settings.
    void closeEvent(QCloseEvent* event) override;

  private:
    void ConnectCommands();
    void ConnectListCommands();
    // The list with the find bar below it.
    QWidget* ListArea();
    void ConnectFindCommands();
    void AddFilterBar();
    void ShowListState();
    void CreatePanelBars();
    SizingControlBar* AddPanelBar(QWidget& panel, const QString& title, int id);
    void ConnectPanelBar(QAction* viewItem, SizingControlBar* bar);
    void SetFocusRing();
    void FitFloatingBarsOntoScreens();
    void UpdateCommandStates();
    void RestorePlacement();
    void LoadBarState();
    void SaveBarState();
    void SaveSettings();
    FrameShowState ShowState() const;
    // Keeps the record as the frame's font when a font can be made of it, else no font.
    void SetFrameFont(const FontRecord& record);
    void OnSetFont();
    void OnFileNew();
    void OnAbout();
    void ConnectFocusRing();
    void FocusDriverListElseList();

    commands::CommandInterpreter interpreter_;
    app::CKorvixDoc& document_;
    platform::QtSettingsStore& settings_;
    const traceview::SystemInfoSource& systemInfo_;
    std::unique_ptr<traceview::CKorvixView> view_;
    traceview::TraceListWidget* list_;
    traceview::FindBar* findBar_;
    std::unique_ptr<traceview::RowMarker> rowMarker_;
    FrameActions actions_;
    QToolBar* toolBar_;
    traceview::FilterBar* filterBar_ = nullptr;
    FrameStatusBar* statusBar_;
    InputPanel* inputPanel_ = nullptr;
    commands::ModulesPanel* modulesPanel_ = nullptr;
    SizingControlBar* inputBar_ = nullptr;
    SizingControlBar* modulesBar_ = nullptr;
    std::optional<FontRecord> frameFontRecord_;
    std::optional<QFont> frameFont_;
    bool settingsSaved_ = false;
};

}  // namespace mainwindow
