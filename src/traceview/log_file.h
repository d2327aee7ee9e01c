#pragma once
// The log file: every row added while it is open becomes one line. The lines of one batch
// (a trace block, an own row) are handed to the system in one write when the batch ends,
// before anyone shows them, so that the file is complete even if the monitor ends abruptly.
#include <string>

#include "traceview/row_store.h"

namespace traceview {

class LogFile {
  public:
    enum class OpenResult { Created, Appended, Failed };

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the file; when it exists, appends to it; Failed when neither works, when the
    // path names a FIFO or a socket, or a symlink that MayFollowLinkAt does not allow.
    OpenResult Open(const std::string& path);
    // Closes the file, dropping lines not yet written; false when the system reports that
    // something written did not reach the file.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Adds one line of the four texts (TAB-separated, CR LF at the end) to the next Write.
    void AddRow(const RowTexts& texts);
    // AddRow for a row whose texts hold no line feed (a row of a trace block).
    void AddSingleLineRow(const RowTexts& texts);
    // Hands the lines added since the last Write to the system in one go; false when the
    // system did not take all of them.
    bool Write();

  private:
    int fd_ = -1;
    std::string pending_;
};

}  // namespace traceview
