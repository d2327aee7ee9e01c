#pragma once
// KorvixApp: the desktop monitor's start-up and its orderly close. The start-up runs the
// single-instance guard, makes the driver link in the platform's form, opens the settings "Terv",
// creates the document (which opens the driver connection, or ends the process with -1), the main
// frame and the view's initial update, and shows the window. The close destroys view, frame and
// document in that order, after the window has stored its settings.
//
//     QApplication qtApplication(argc, argv);
//     app::KorvixApp korvix({.file = named file or nothing, .terminationSignals = fd});
//     if (!korvix.InitInstance())              // another instance runs (brought forward), or
//         return korvix.ExitStatus();          // the guard could not work (said so, status 1)
//     return qtApplication.exec();            // then ~KorvixApp closes in order
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/gui/command_line_file_dialog.h"
#include "app/gui/instance_server.h"
#include "app/korvix_doc.h"
#include "app/link_failure_printer.h"
#include "app/link_keeper.h"
#include "app/monitor_calls.h"
#include "mainwindow/gui/main_frame.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_settings_store.h"
#include "traceview/gui/qt_file_dialog.h"
#include "traceview/linux_system_info_source.h"

namespace app {

class KorvixApp {
  public:
    struct Options {
        // korvix FILE: its rows are loaded once the window shows.
        std::optional<std::string> file;
        // The file choices of the window; null: Qt's file dialogs.
        traceview::FileDialog* fileDialog = nullptr;
        // A signalfd for SIGINT and SIGTERM (see BlockTerminationSignals): each closes the
        // window as its close box does. -1: none.
        int terminationSignals = -1;
    };

    explicit KorvixApp(Options options);
    ~KorvixApp();
    KorvixApp(const KorvixApp&) = delete;
    KorvixApp& operator=(const KorvixApp&) = delete;

    // The start-up; false when another instance runs (it has been asked to show its window,
    // and to open the named file there) and this one is to end. When the core cannot be reached the
    // process ends inside.
    bool InitInstance();
    // The process's exit status when InitInstance returned false.
    int ExitStatus() const { return exitStatus_; }

    // Null before the start-up and after a failed one.
    mainwindow::CMainFrame* MainFrame() { return frame_.get(); }
    MonitorCalls& Calls() { return calls_; }
    // The link to the core, made at start-up in the form of the platform.
    driverlink::DriverLink& Link() { return *link_; }

  private:
    void CreateFrame();
    void LoadFilesInPieces();
    void ShowFrame();
    void LoadNamedFile(const std::string& path);
    bool HandFileToFirstInstance();
    void ReportGuardFailure(const std::string& failure);
    void WatchTerminationSignals();
    void OnTerminationSignal();

    Options options_;
    int exitStatus_ = 0;
    bool loadPieceQueued_ = false;
    platform::QtMessageLoop loop_;
    MonitorCalls calls_{loop_};
    CommandLineFileDialog fileDialog_;
    traceview::LinuxSystemInfoSource systemInfo_;
    std::unique_ptr<platform::QtSettingsStore> settings_;
    std::unique_ptr<driverlink::DriverLink> link_;
    std::unique_ptr<LinkFailurePrinting> linkFailures_;
    std::unique_ptr<CKorvixDoc> document_;
    std::unique_ptr<mainwindow::CMainFrame> frame_;
    std::unique_ptr<LinkKeeper> linkKeeper_;
    std::unique_ptr<traceview::QtFileDialog> qtFileDialog_;
    std::unique_ptr<InstanceServer> instanceServer_;
    std::unique_ptr<QSocketNotifier> terminationNotifier_;
};

}  // namespace app
