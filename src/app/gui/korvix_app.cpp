#include "app/gui/korvix_app.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/instance_request.h"
#include "app/single_instance_guard.h"
#include "platform/message_box.h"
#include "platform/platform_id.h"
#include "platform/qt/qt_message_box.h"
#include "traceview/gui/trace_list_widget.h"

namespace app {
KorvixApp::KorvixApp(Options options) : options_(std::move(options)), fileDialog_(options_.file) {}

KorvixApp::~KorvixApp() {
    terminationNotifier_.reset();
    instanceServer_.reset();
    linkKeeper_.reset();
    calls_.AttachView(nullptr);
    calls_.AttachModuleLists(nullptr);
    frame_.reset();     // the view goes with it: no block reaches it from now on
    document_.reset();  // closes the driver connection: the reader stops
    linkFailures_.reset();
    platform::SetMessageBoxHandler({});
}

bool KorvixApp::InitInstance() {
    const korvix::Result<GuardStanding> guard = SingleInstanceGuard(kGuardTimeoutMs);
    // A guard that cannot work says so: it must never pass for another instance.
    if (!guard) {
        ReportGuardFailure(guard.Error());
        return false;
    }
    if (!guard->first) {
        if ((guard->sharedValue & 0xFFFF) == 0) return false;
        if (!options_.file)
            AskFirstInstanceToShow(ProcessGuardBaseName());
        else if (!HandFileToFirstInstance())
            exitStatus_ = 1;
        return false;
    }
    WatchTerminationSignals();
    link_ = driverlink::MakeDriverLink(PlatformModeFor(platform::PlatformId()));
    linkFailures_ = std::make_unique<LinkFailurePrinting>(*link_);
    settings_ = std::make_unique<platform::QtSettingsStore>();
    platform::InstallQtMessageBoxes();
    document_ = std::make_unique<CKorvixDoc>(loop_, *link_, calls_, calls_);
    OpenConnectionOrExit(*document_);
    CreateFrame();
    linkKeeper_ = std::make_unique<LinkKeeper>(loop_, *link_, *document_, frame_->Interpreter());
    ShowFrame();
    instanceServer_ =
        InstanceServer::Listen(ProcessGuardBaseName(), *frame_, [this](const std::string& path) {
            fileDialog_.AnswerNextOpen(path);
            LoadNamedFile(path);
        });
    PublishInstanceToken(ProcessInstanceToken());
    if (options_.file)
        QTimer::singleShot(0, frame_.get(), [this] { LoadNamedFile(*options_.file); });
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
void KorvixApp::LoadNamedFile(const std::string& path) {
    if (frame_->View().LoadRows())
        frame_->SetDocumentName(QFileInfo(QString::fromStdString(path)).fileName());
}

// The path goes as an absolute one: the first instance runs in a folder of its own. A refusal
// is said here, where the user started this one.
bool KorvixApp::HandFileToFirstInstance() {
    std::error_code error;
    const std::string path = std::filesystem::absolute(*options_.file, error).string();
    const std::optional<std::string> reply =
        AskFirstInstanceToOpen(ProcessGuardBaseName(), error ? *options_.file : path);
    const std::string problem = reply ? RefusalProblem(*reply) : "it cannot be reached";
    if (problem.empty()) return true;
    std::fprintf(stderr, "korvix: the running window does not open %s: %s\n",
                 options_.file->c_str(), problem.c_str());
    return false;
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
