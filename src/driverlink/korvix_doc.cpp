#include "driverlink/korvix_doc.h"

#include "driverlink/connection.h"
#include "driverlink/trace_delivery.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/process_exit.h"

namespace driverlink {
namespace {

// Posts the message to the active view when there is one; otherwise the command does nothing.
void PostToActiveView(uint32_t message) {
    auto& app = platform::Application::Instance();
    platform::MessageLoop* loop = app.Loop();
    platform::MessageReceiver* view = app.ActiveView();
    if (loop != nullptr && view != nullptr) loop->Post(view, message, 0, 0);
}

}  // namespace

CKorvixDoc::CKorvixDoc() {
    if (OpenDriverConnection(DeliverTraceBlock) == 0) return;
    platform::ShowMessageBox(kRegisteringFailedText, "Error");
    platform::ExitProcess(-1);
}

CKorvixDoc::~CKorvixDoc() {
    CloseDriverConnection();
}

// Storing and loading alike leave the file alone: the view reads and writes trace files.
void CKorvixDoc::Serialize(bool /*storing*/) {}

bool CKorvixDoc::OnNewDocument() {
    return true;
}

bool CKorvixDoc::OnCommand(uint32_t id) {
    switch (id) {
        case ID_FILE_SAVE:
            OnFileSave();
            return true;
        case ID_FILE_SAVE_AS:
            OnFileSaveAs();
            return true;
        case ID_FILE_OPEN:
            OnFileOpen();
            return true;
        default:
            return false;
    }
}

void CKorvixDoc::OnFileSave() {
    PostToActiveView(platform::WM_FILESAVE);
}
void CKorvixDoc::OnFileSaveAs() {
    PostToActiveView(platform::WM_FILESAVEAS);
}
void CKorvixDoc::OnFileOpen() {
    PostToActiveView(platform::WM_FILEOPEN);
}

}  // namespace driverlink
