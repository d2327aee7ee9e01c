#include "app/console_monitor.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/link_failure_printer.h"
#include "app/single_instance_guard.h"
#include "app/termination_signals.h"
#include "commands/run_command_line.h"

namespace app {

ConsoleMonitor::ConsoleMonitor(const ConsoleOptions& options, driverlink::DriverLink& link,
                               int signalFd)
    : options_(options),
      link_(link),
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
    document_ = std::make_unique<CKorvixDoc>(loop_, link_, calls_, calls_);
    OpenConnectionOrExit(*document_);
    frame_ = std::make_unique<ConsoleFrame>(link_, calls_);

    commands::CommandInterpreter& interpreter = frame_->Interpreter();
    view_ = std::make_unique<traceview::CKorvixView>(
        [&interpreter](std::string_view word) { return interpreter.IsModuleNameRefreshing(word); },
        document_->ViewReady(), settings_, fileDialog_, systemInfo_);
    printer_ = std::make_unique<ConsoleRowPrinter>(*view_, stdout);
    view_->AddObserver(printer_.get());
    // Files load to the end before the next command line runs; a signal ends the load, and
    // then the input thread sees it and ends the loop.
    view_->SetLoadPacer([this] {
        return TerminationSignalPending(signalFd_) ? traceview::LoadPace::Stop
                                                   : traceview::LoadPace::GoOn;
    });
    calls_.AttachView(view_.get());
    view_->OnInitialUpdate();
    linkKeeper_ = std::make_unique<LinkKeeper>(loop_, link_, *document_, interpreter);

    PublishInstanceToken(ProcessInstanceToken());
    if (options_.openFile) document_->OnFileOpen();
    loop_.RunPending();
}

void ConsoleMonitor::ForwardInput() {
    while (auto line = input_.Next()) {
        loop_.Send([this, &line] { commands::RunCommandLine(frame_->Interpreter(), *line); });
        // Queued behind everything the line posted, so it runs after all of it.
        loop_.Send([] { std::fflush(stdout); });
    }
    loop_.Quit();
}

void ConsoleMonitor::Close() {
    if (!document_) return;
    linkKeeper_.reset();
    if (view_) {
        if (options_.saveFile) {
            document_->OnFileSaveAs();
            loop_.RunPending();
        }
        view_->SaveColumnWidths();
        calls_.AttachView(nullptr);
        view_.reset();  // ViewReady goes to 0 first, then the log file closes
    }
    frame_.reset();
    document_.reset();  // closes the driver connection
    std::fflush(stdout);
}

}  // namespace app
