#pragma once
// The typed calls between the monitor's parts on the user-interface thread: the command
// system's output and requests, the trace blocks of the reader and the document's File
// requests reach the view and the window through it. Posted calls run on the loop's thread
// after the current handler; each looks for its receiver when it runs, so a call that
// outlives the view or the window does nothing.
#include <atomic>

#include "app/korvix_doc.h"
#include "commands/command_reports.h"
#include "driverlink/trace_block_courier.h"
#include "platform/message_loop.h"
#include "traceview/korvix_view.h"

namespace app {

class MonitorCalls final : public commands::CommandReports,
                           public driverlink::TraceBlockTarget,
                           public FileRequests {
  public:
    // The loop must outlive this object.
    explicit MonitorCalls(platform::MessageLoop& loop) : loop_(loop) {}

    // On the loop's thread; null detaches. The view and the panels stay valid while attached.
    void AttachView(traceview::CKorvixView* view) { view_.store(view); }
    void AttachModuleLists(commands::ModuleListRefresh* lists) { lists_.store(lists); }

    void SendLine(commands::OutputCode code, const std::string& text) override;
    void PostOutput(commands::OutputCode code, uint32_t value) override;
    void PostToggleLog() override;
    void PostCloseLog() override;
    void PostRefreshCommands() override;
    void PostRefreshModules() override;

    void TakeTraceBlock(char* block) override;

    void PostFileSave() override;
    void PostFileSaveAs() override;
    void PostFileOpen() override;

  private:
    void ShowOutput(commands::OutputCode code, std::string_view text, uint32_t value);
    void PostToView(void (*call)(traceview::CKorvixView& view));
    void PostToLists(void (*call)(commands::ModuleListRefresh& lists));

    platform::MessageLoop& loop_;
    std::atomic<traceview::CKorvixView*> view_{nullptr};
    std::atomic<commands::ModuleListRefresh*> lists_{nullptr};
};

}  // namespace app
