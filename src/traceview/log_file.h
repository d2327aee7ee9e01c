#pragma once
// The log file: every row added while it is open becomes one line, handed to the system at
// once so that the file is complete even if the monitor ends abruptly.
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

    // Creates the file; when it exists, appends to it; Failed when neither works.
    OpenResult Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Writes one line of the four texts (TAB-separated, CR LF at the end). A failing write
    // is not reported: logging goes on with the next row.
    void WriteRow(const RowTexts& texts);

  private:
    int fd_ = -1;
    std::string line_;
};

}  // namespace traceview
