#pragma once
// The single document: it holds the driver link's connection open with the courier of its
// trace blocks for its whole life and routes the File commands Open, Save and Save As to the trace
// view.
#include <atomic>
#include <cstdint>

#include "driverlink/driver_link.h"
#include "driverlink/trace_block_courier.h"
#include "platform/message_loop.h"

namespace app {

inline constexpr uint32_t ID_FILE_OPEN = 57601;
inline constexpr uint32_t ID_FILE_SAVE = 57603;
inline constexpr uint32_t ID_FILE_SAVE_AS = 57604;

inline constexpr const char* kRegisteringFailedText =
    "Registering at NXB failed.\nThe NXB is possibly not running           ";

// The File commands for the view, posted to the user-interface thread.
class FileRequests {
  public:
    virtual ~FileRequests() = default;
    virtual void PostFileSave() = 0;
    virtual void PostFileSaveAs() = 0;
    virtual void PostFileOpen() = 0;
};

class CKorvixDoc {
  public:
    static constexpr const char* kClassName = "CKorvixDoc";

    // The pieces passed in must outlive the document. The link's connection is not open yet.
    CKorvixDoc(platform::MessageLoop& loop, driverlink::DriverLink& link,
               driverlink::TraceBlockTarget& blocks, FileRequests& files);
    // Closes the connection, whatever its result.
    virtual ~CKorvixDoc();
    CKorvixDoc(const CKorvixDoc&) = delete;
    CKorvixDoc& operator=(const CKorvixDoc&) = delete;

    // Opens the connection, its trace blocks going to the target; the request's result
    // (0 when open).
    int OpenConnection();
    // Opens the connection anew after the core went away; the request's result (0 when open).
    int Reconnect();
    // Whether the reader still takes trace blocks: it ends when a hand-over fails.
    bool ReaderRunning() const;
    // The link whose connection the document holds.
    driverlink::DriverLink& Link() const { return link_; }
    // The flag the view sets while it takes trace blocks.
    std::atomic<int>& ViewReady() { return courier_.ViewReady(); }

    // The document itself reads and writes no bytes.
    virtual void Serialize(bool storing);
    virtual bool OnNewDocument();
    // The command table: true when the id is one of the document's commands.
    bool OnCommand(uint32_t id);
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileOpen();

  private:
    driverlink::DriverLink& link_;
    driverlink::TraceBlockCourier courier_;
    FileRequests& files_;
};

}  // namespace app
