#pragma once
// Row files: one row per line, the four column texts TAB-separated, CR LF line ends. Log
// files have the same form, so both read back as rows.
#include <functional>
#include <string>
#include <string_view>

#include "traceview/row_store.h"

namespace traceview {

using RowFileLineHandler = std::function<void(std::string_view line)>;

// Cuts bytes, fed in pieces of any size, into lines. LF ends a line; a CR directly before it
// belongs to the line end. Lines of any length are kept whole.
class RowFileLineSplitter {
  public:
    void Feed(std::string_view bytes, const RowFileLineHandler& onLine);
    // The bytes after the last line end, if any, form a last line.
    void Finish(const RowFileLineHandler& onLine);

  private:
    void Emit(std::string_view line, const RowFileLineHandler& onLine) const;

    std::string pending_;
};

// Fields 1 to 3 go to "#", "Time" and "Module"; everything after the third TAB is "Text",
// TABs included. Missing fields are empty.
RowTexts SplitRowFileLine(std::string_view line);

// Calls onLine for each line of the file; false when the file cannot be opened or read.
bool ReadRowFile(const std::string& path, const RowFileLineHandler& onLine);

// Writes every row of rows to path, creating the file or emptying an existing one, handing
// each line to the system at once; false when the file cannot be opened or written.
bool WriteRowFile(const std::string& path, const RowStore& rows);

}  // namespace traceview
