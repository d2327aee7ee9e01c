/*
 * Carries the command system's output and requests, the reader's trace blocks and the document's
 * File requests to the attached view and module lists. Each posted call is a closure queued on the
 * loop that loads the attached pointer only when it runs, so a detach made in between turns it
 * into nothing. SendLine runs its output through the loop at once, while TakeTraceBlock skips the
 * loop and appends on the caller's own thread.
 */
#include "app/monitor_calls.h"

#include "commands/output_lines.h"

namespace app {

// Expands the code, text and value into lines with OutputLines and appends each one to the view;
// with no view attached the output is dropped.
void MonitorCalls::ShowOutput(commands::OutputCode code, std::string_view text, uint32_t value) {
    traceview::CKorvixView* view = view_.load();
    if (view == nullptr) return;
    for (const std::string& line : commands::OutputLines(code, text, value))
        view->AppendOwnLine(line);
}

// The function pointer lets callers pass only captureless lambdas, so the one thing captured is
// `this`.
void MonitorCalls::PostToView(void (*call)(traceview::CKorvixView& view)) {
    loop_.Post([this, call] {
        if (traceview::CKorvixView* view = view_.load()) call(*view);
    });
}

void MonitorCalls::PostToLists(void (*call)(commands::ModuleListRefresh& lists)) {
    loop_.Post([this, call] {
        if (commands::ModuleListRefresh* lists = lists_.load()) call(*lists);
    });
}

void MonitorCalls::SendLine(commands::OutputCode code, const std::string& text) {
    // `text` is captured by reference, which holds only while Send runs the call before it
    // returns; PostOutput, which is queued, copies its value instead.
    loop_.Send([this, code, &text] { ShowOutput(code, text, 0); });
}

void MonitorCalls::PostOutput(commands::OutputCode code, uint32_t value) {
    loop_.Post([this, code, value] { ShowOutput(code, {}, value); });
}

void MonitorCalls::PostToggleLog() {
    PostToView([](traceview::CKorvixView& view) { view.ToggleLog(); });
}

void MonitorCalls::PostCloseLog() {
    PostToView([](traceview::CKorvixView& view) { view.CloseLog(); });
}

void MonitorCalls::PostRefreshCommands() {
    PostToLists([](commands::ModuleListRefresh& lists) { lists.RefreshCommandList(); });
}

void MonitorCalls::PostRefreshModules() {
    PostToLists([](commands::ModuleListRefresh& lists) { lists.RefreshModuleList(); });
}

void MonitorCalls::TakeTraceBlock(char* block) {
    if (traceview::CKorvixView* view = view_.load()) view->AppendTraceBlock(block);
}

void MonitorCalls::PostFileSave() {
    PostToView([](traceview::CKorvixView& view) { view.SaveRows(); });
}

void MonitorCalls::PostFileSaveAs() {
    PostToView([](traceview::CKorvixView& view) { view.SaveRowsAs(); });
}

void MonitorCalls::PostFileOpen() {
    PostToView([](traceview::CKorvixView& view) { view.LoadRows(); });
}

}  // namespace app
