#pragma once
// Row files: one row per line, the four column texts TAB-separated, CR LF line ends. Log
// files have the same form, so both read back as rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "traceview/row_store.h"

namespace traceview {

using RowFileLineHandler = std::function<void(std::string_view line)>;

// Cuts bytes, fed in pieces of any size, into lines. LF ends a line; a CR directly before it
// belongs to the line end. A line longer than longestLine bytes is cut to that many and the
// rest of it skipped, so a line costs no more memory than that, whatever its length.
class RowFileLineSplitter {
  public:
    explicit RowFileLineSplitter(size_t longestLine = SIZE_MAX - 1) : longestLine_(longestLine) {}

    void Feed(std::string_view bytes, const RowFileLineHandler& onLine);
    // The bytes after the last line end, if any, form a last line.
    void Finish(const RowFileLineHandler& onLine);

  private:
    // Keeps what a line may still take of bytes: one byte beyond the longest line, so that a
    // CR before the line feed can still be told apart from text.
    void Keep(std::string_view bytes);
    std::string_view Kept(std::string_view line) const { return line.substr(0, longestLine_ + 1); }
    void Emit(std::string_view line, const RowFileLineHandler& onLine) const;

    size_t longestLine_;
    std::string pending_;
};

// Fields 1 to 3 go to "#", "Time" and "Module"; everything after the third TAB is "Text",
// TABs included. Missing fields are empty.
RowTexts SplitRowFileLine(std::string_view line);

// The longest line ReadRowFile keeps; longer ones are cut. Any row the monitor writes fits.
inline constexpr size_t kLongestRowFileLine = 64 * 1024;

// Reads a row file a piece at a time, so that a file of any size can be read between other
// work and stopped at any point. Only a regular file is opened (see OpenRegularFile).
class RowFileReader {
  public:
    enum class Progress { More, Done, Failed };

    RowFileReader() = default;
    ~RowFileReader();
    RowFileReader(const RowFileReader&) = delete;
    RowFileReader& operator=(const RowFileReader&) = delete;

    // False when path cannot be opened or is no regular file.
    bool Open(const std::string& path);
    // Reads at most about maxBytes and calls onLine for each line they end; at the end of
    // the file the last line follows and Done is returned.
    Progress ReadPiece(size_t maxBytes, const RowFileLineHandler& onLine);

  private:
    int fd_ = -1;
    RowFileLineSplitter splitter_{kLongestRowFileLine};
    std::unique_ptr<char[]> buffer_;
};

// Calls onLine for each line of the file; false when the file cannot be opened or read.
bool ReadRowFile(const std::string& path, const RowFileLineHandler& onLine);

// Writes every row of rows to path, creating the file or emptying an existing one, handing
// each line to the system at once; false when the file cannot be opened or written, or is
// a FIFO or a socket.
bool WriteRowFile(const std::string& path, const RowStore& rows);

}  // namespace traceview
