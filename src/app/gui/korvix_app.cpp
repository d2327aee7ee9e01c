#include "app/gui/korvix_app.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "app/single_instance_guard.h"
#include "driverlink/protocol.h"
#include "platform/message_box.h"
#include "platform/platform_id.h"
#include "platform/qt/qt_message_box.h"
#include "traceview/gui/trace_list_widget.h"

namespace app {
KorvixApp::KorvixApp(Options options) : options_(std::move(options)), fileDialog_(options_.file) {}

KorvixApp::~KorvixApp() {
    terminationNotifier_.reset();
    instanceServer_.reset();
    calls_.AttachView(nullptr);
    calls_.AttachModuleLists(nullptr);
    frame_.reset();     // the view goes with it: no block reaches it from now on
    document_.reset();  // closes the driver connection: the reader stops
    platform::SetMessageBoxHandler({});
}

bool KorvixApp::InitInstance() {
    uint32_t firstInstance = 0;
    if (SingleInstanceGuard(kGuardTimeoutMs, &firstInstance) == 0) {
        // A guard that cannot work says so: it must never pass for another instance.
        if (const std::string& failure = SingleInstanceGuardFailure(); !failure.empty()) {
            ReportGuardFailure(failure);
            return false;
        }
        if ((firstInstance & 0xFFFF) != 0) AskFirstInstanceToShow(ProcessGuardBaseName());
        return false;
    }
    WatchTerminationSignals();
    driverlink::PlatformMode = PlatformModeFor(platform::PlatformId());
    settings_ = std::make_unique<platform::QtSettingsStore>();
    platform::InstallQtMessageBoxes();
    document_ = std::make_unique<CKorvixDoc>(loop_, calls_, calls_);
    OpenConnectionOrExit(*document_);
    CreateFrame();
    ShowFrame();
    instanceServer_ = InstanceServer::Listen(ProcessGuardBaseName(), *frame_);
    PublishInstanceToken(ProcessInstanceToken());
    if (options_.file) QTimer::singleShot(0, frame_.get(), [this] { LoadNamedFile(); });
    return true;
}

void KorvixApp::CreateFrame() {
    frame_ = std::make_unique<mainwindow::CMainFrame>(*document_, calls_, *settings_, fileDialog_,
                                                      systemInfo_);
    if (options_.fileDialog != nullptr) {
        fileDialog_.SetDialog(options_.fileDialog);
    } else {
        qtFileDialog_ = std::make_unique<traceview::QtFileDialog>(frame_.get());
        fileDialog_.SetDialog(qtFileDialog_.get());
    }
    calls_.AttachModuleLists(frame_.get());
    calls_.AttachView(&frame_->View());
    LoadFilesInPieces();
    frame_->InitialUpdate();
}

// Between two pieces of a file load the window goes back to its loop, so it draws, takes
// input and closes on a signal while a large file loads. One next piece is queued at most,
// also when a new load replaces one that waits for its next piece.
void KorvixApp::LoadFilesInPieces() {
    frame_->View().SetLoadPacer([this] {
        if (!loadPieceQueued_) {
            loadPieceQueued_ = true;
            QTimer::singleShot(0, frame_.get(), [this] {
                loadPieceQueued_ = false;
                frame_->View().ContinueLoad();
            });
        }
        return traceview::LoadPace::Later;
    });
}

void KorvixApp::ShowFrame() {
    if (frame_->ShowMaximized())
        frame_->showMaximized();
    else
        frame_->show();
}

// Loads the named file's rows as File, Open does; a file that cannot be read says so in the
// list, where every message of the monitor goes.
void KorvixApp::LoadNamedFile() {
    if (frame_->View().LoadRows())
        frame_->SetDocumentName(QFileInfo(QString::fromStdString(*options_.file)).fileName());
}

void KorvixApp::ReportGuardFailure(const std::string& failure) {
    exitStatus_ = 1;
    std::fprintf(stderr, "korvix: %s\n", failure.c_str());
    platform::InstallQtMessageBoxes();
    platform::ShowMessageBox(failure, "Error");
}

void KorvixApp::WatchTerminationSignals() {
    if (options_.terminationSignals < 0) return;
    terminationNotifier_ =
        std::make_unique<QSocketNotifier>(options_.terminationSignals, QSocketNotifier::Read);
    QObject::connect(terminationNotifier_.get(), &QSocketNotifier::activated,
                     [this] { OnTerminationSignal(); });
}

// The window closes as by its close box, so the settings are stored; before the window
// exists (the start-up's message box) the loop just ends.
void KorvixApp::OnTerminationSignal() {
    signalfd_siginfo info;
    while (read(options_.terminationSignals, &info, sizeof info) == sizeof info) {
    }
    if (frame_)
        frame_->close();
    else
        QCoreApplication::exit(0);
}

}  // namespace app
