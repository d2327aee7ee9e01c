#include "app/korvix_doc.h"

namespace app {

CKorvixDoc::CKorvixDoc(platform::MessageLoop& loop, driverlink::DriverLink& link,
                       driverlink::TraceBlockTarget& blocks, FileRequests& files)
    : link_(link), courier_(loop, blocks), files_(files) {}

CKorvixDoc::~CKorvixDoc() {
    // A reader waiting for the view returns at once, so closing never waits on it.
    courier_.Hold();
    link_.Close();
}

int CKorvixDoc::OpenConnection() {
    courier_.Release();
    return link_.Open([this](char* block) { courier_.Deliver(block); });
}

// The broken connection's reader may wait for the view: the deliveries are held before it is
// stopped, as for closing.
int CKorvixDoc::Reconnect() {
    courier_.Hold();
    return OpenConnection();
}

bool CKorvixDoc::ReaderRunning() const {
    return link_.Inspect().readerRunning;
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
    files_.PostFileSave();
}

void CKorvixDoc::OnFileSaveAs() {
    files_.PostFileSaveAs();
}

void CKorvixDoc::OnFileOpen() {
    files_.PostFileOpen();
}

}  // namespace app
