#include "app/console_monitor.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/single_instance_guard.h"
#include "app/termination_signals.h"
#include "commands/run_command_line.h"
#include "driverlink/trace_delivery.h"
#include "platform/application.h"
#include "platform/messages.h"

namespace app {

ConsoleMonitor::ConsoleMonitor(const ConsoleOptions& options, int signalFd)
    : options_(options),
      signalFd_(signalFd),
      input_(STDIN_FILENO, signalFd),
      fileDialog_(options) {}

ConsoleMonitor::~ConsoleMonitor() {
    Close();
}

int ConsoleMonitor::Run() {
    StartUp();
    std::thread inputThread([this] { ForwardInput(); });
    loop_.Run();
    input_.Stop();
    inputThread.join();
    Close();
    return 0;
}

void ConsoleMonitor::StartUp() {
    auto& application = platform::Application::Instance();
    application.SetLoop(&loop_);
    document_ = std::make_unique<driverlink::CKorvixDoc>();
    frame_ = std::make_unique<ConsoleFrame>();
    application.SetMainFrame(frame_.get());

    commands::CommandInterpreter& interpreter = frame_->Interpreter();
    view_ = std::make_unique<traceview::CKorvixView>(
        [&interpreter](std::string_view word) { return interpreter.IsModuleName(word); },
        driverlink::ViewReady, settings_, fileDialog_, systemInfo_);
    printer_ = std::make_unique<ConsoleRowPrinter>(*view_, stdout);
    view_->AddObserver(printer_.get());
    // Files load to the end before the next command line runs; a signal ends the load, and
    // then the input thread sees it and ends the loop.
    view_->SetLoadPacer([this] {
        return TerminationSignalPending(signalFd_) ? traceview::LoadPace::Stop
                                                   : traceview::LoadPace::GoOn;
    });
    application.SetActiveView(view_.get());
    view_->OnInitialUpdate();

    PublishInstanceToken(ProcessInstanceToken());
    if (options_.openFile) document_->OnFileOpen();
    loop_.RunPending();
}

void ConsoleMonitor::ForwardInput() {
    while (auto line = input_.Next()) {
        loop_.Send(this, kRunCommandLine, 0, reinterpret_cast<platform::LParam>(&*line));
        // Queued behind everything the line posted, so it is handled after all of it.
        loop_.Send(this, kCommandLineDone, 0, 0);
    }
    loop_.Quit();
}

intptr_t ConsoleMonitor::HandleMessage(uint32_t message, platform::WParam,
                                       platform::LParam lParam) {
    if (message == kRunCommandLine) {
        commands::RunCommandLine(frame_->Interpreter(),
                                 *reinterpret_cast<const std::string*>(lParam));
    } else if (message == kCommandLineDone) {
        std::fflush(stdout);
    }
    return 0;
}

void ConsoleMonitor::Close() {
    if (!document_) return;
    auto& application = platform::Application::Instance();
    if (view_) {
        if (options_.saveFile) {
            document_->OnFileSaveAs();
            loop_.RunPending();
        }
        loop_.Send(view_.get(), platform::WM_SAVECOLUMNS, 0, 0);
        application.SetActiveView(nullptr);
        view_.reset();  // ViewReady goes to 0 first, then the log file closes
    }
    application.SetMainFrame(nullptr);
    frame_.reset();
    document_.reset();  // closes the driver connection
    application.SetLoop(nullptr);
    std::fflush(stdout);
}

}  // namespace app
