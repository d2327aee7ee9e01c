/*
 * Reports to the application singleton's active view or main frame, looking up the loop and the
 * addressee anew on every call, so nothing is sent or posted before they exist or after they are
 * gone.
 */
#include "commands/command_output.h"

#include "platform/application.h"

namespace commands {
namespace {

void Post(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam,
          platform::LParam lParam) {
    platform::MessageLoop* loop = platform::Application::Instance().Loop();
    if (loop != nullptr && target != nullptr) loop->Post(target, message, wParam, lParam);
}

}  // namespace

void SendOutput(platform::OutputCode code, const std::string& text) {
    platform::Application& app = platform::Application::Instance();
    platform::MessageLoop* loop = app.Loop();
    platform::MessageReceiver* view = app.ActiveView();
    if (loop == nullptr || view == nullptr) return;
    // lParam carries a pointer into `text`'s buffer, which stays valid only because the view
    // handles the message while Send runs.
    loop->Send(view, platform::WM_CMDOUTPUT, code,
               reinterpret_cast<platform::LParam>(text.c_str()));
}

void PostOutput(platform::OutputCode code, uint32_t value) {
    // The value itself travels in lParam, so nothing has to outlive the call.
    Post(platform::Application::Instance().ActiveView(), platform::WM_CMDOUTPUT, code,
         platform::LParam(value));
}

void PostToActiveView(uint32_t message) {
    Post(platform::Application::Instance().ActiveView(), message, 0, 0);
}

void PostToMainFrame(uint32_t message, platform::WParam wParam) {
    Post(platform::Application::Instance().MainFrame(), message, wParam, 0);
}

}  // namespace commands
