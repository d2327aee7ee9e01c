#pragma once
// The single document: it owns the driver connection for its whole life and routes the
// File commands Open, Save and Save As to the trace view.
#include <cstdint>

namespace driverlink {

inline constexpr uint32_t ID_FILE_OPEN = 57601;
inline constexpr uint32_t ID_FILE_SAVE = 57603;
inline constexpr uint32_t ID_FILE_SAVE_AS = 57604;

inline constexpr const char* kRegisteringFailedText =
    "Registering at NXB failed.\nThe NXB is possibly not running           ";

class CKorvixDoc {
  public:
    static constexpr const char* kClassName = "CKorvixDoc";

    // Opens the connection with DeliverTraceBlock; when that fails, shows the box and ends
    // the process with exit code -1.
    CKorvixDoc();
    // Closes the connection, whatever its result.
    virtual ~CKorvixDoc();
    CKorvixDoc(const CKorvixDoc&) = delete;
    CKorvixDoc& operator=(const CKorvixDoc&) = delete;

    // The document itself reads and writes no bytes.
    virtual void Serialize(bool storing);
    virtual bool OnNewDocument();

    // The command table: true when the id is one of the document's commands.
    bool OnCommand(uint32_t id);
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileOpen();
};

}  // namespace driverlink
