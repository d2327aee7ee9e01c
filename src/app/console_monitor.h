#pragma once
// korvix-console: the monitor without windows. It starts like the window would (document
// with the driver connection, frame with the command interpreter, trace list with the
// system report), prints every row on standard output, runs the command lines of standard
// input one at a time and closes in order at the end of input, on SIGINT or on SIGTERM.
#include <memory>

#include "app/console_file_dialog.h"
#include "app/console_frame.h"
#include "app/console_input.h"
#include "app/console_options.h"
#include "app/console_row_printer.h"
#include "app/korvix_doc.h"
#include "app/link_keeper.h"
#include "app/monitor_calls.h"
#include "platform/queue_message_loop.h"
#include "platform/settings_store.h"
#include "traceview/korvix_view.h"
#include "traceview/linux_system_info_source.h"

namespace app {

class ConsoleMonitor final {
  public:
    // signalFd: a signalfd for SIGINT and SIGTERM, blocked in every thread; -1 for none. The
    // link must outlive the monitor.
    ConsoleMonitor(const ConsoleOptions& options, driverlink::DriverLink& link, int signalFd);
    ~ConsoleMonitor();

    // Start-up, the loop until the input ends, the orderly close. Returns the exit status.
    // When the core cannot be reached the process ends inside (status 255).
    int Run();

  private:
    void StartUp();
    // Runs on the input thread: hands each line to the loop and waits until every row it
    // caused, sent or posted, has been printed.
    void ForwardInput();
    void Close();

    const ConsoleOptions& options_;
    driverlink::DriverLink& link_;
    const int signalFd_;
    platform::QueueMessageLoop loop_;
    MonitorCalls calls_{loop_};
    ConsoleInput input_;
    platform::MemorySettingsStore settings_;
    ConsoleFileDialog fileDialog_;
    traceview::LinuxSystemInfoSource systemInfo_;
    std::unique_ptr<CKorvixDoc> document_;
    std::unique_ptr<ConsoleFrame> frame_;
    std::unique_ptr<traceview::CKorvixView> view_;
    std::unique_ptr<ConsoleRowPrinter> printer_;
    std::unique_ptr<LinkKeeper> linkKeeper_;
};

}  // namespace app
