/*
 * Turns files into lines and rows into files. RowFileReader reads the file 64 KiB at a time and
 * hands each piece to its RowFileLineSplitter, which calls the handler for each finished line and
 * keeps only the unfinished tail. ReadRowFile drives one reader to the end of the file, and
 * WriteRowFile writes one formatted line per row.
 */
#include "traceview/row_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "traceview/file_io.h"
#include "traceview/row_format.h"

namespace traceview {
namespace {

constexpr size_t kReadSize = 64 * 1024;

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Closes now and tells whether the system took everything written.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace

void RowFileLineSplitter::Keep(std::string_view bytes) {
    const size_t keep = longestLine_ + 1;
    // pending_ never grows beyond longestLine_ + 1 bytes: with longestLine_ 4 and "abc" pending,
    // Keep("defgh") appends only "de".
    pending_.append(bytes.substr(0, keep - std::min(pending_.size(), keep)));
}

void RowFileLineSplitter::Emit(std::string_view line, const RowFileLineHandler& onLine) const {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The CR is dropped before the cut, so a line of exactly longestLine_ bytes followed by CR LF
    // keeps all its text.
    onLine(line.substr(0, longestLine_));
}

void RowFileLineSplitter::Feed(std::string_view bytes, const RowFileLineHandler& onLine) {
    for (size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n')) {
        if (pending_.empty()) {
            // No earlier piece of this line is held, so the line is handed on straight from the
            // input, without a copy.
            Emit(Kept(bytes.substr(0, feed)), onLine);
        } else {
            Keep(bytes.substr(0, feed));
            Emit(pending_, onLine);
            pending_.clear();
        }
        bytes.remove_prefix(feed + 1);
    }
    Keep(bytes);
}

void RowFileLineSplitter::Finish(const RowFileLineHandler& onLine) {
    if (pending_.empty()) return;
    // Without its LF, a last line keeps a trailing CR as part of its text.
    std::string last;
    last.swap(pending_);
    onLine(std::string_view(last).substr(0, longestLine_));
}

RowTexts SplitRowFileLine(std::string_view line) {
    std::string_view fields[kColumnCount - 1];
    for (std::string_view& field : fields) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            field = line;
            // With fewer than three TABs, "1\t2" gives "1" and "2", and Module and Text stay
            // empty.
            return {fields[0], fields[1], fields[2], {}};
        }
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    return {fields[0], fields[1], fields[2], line};
}

RowFileReader::~RowFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool RowFileReader::Open(const std::string& path) {
    fd_ = OpenRegularFile(path, O_RDONLY);
    if (fd_ < 0) return false;
    // Allocated once per open and reused by every read; its bytes need no initialising because
    // read fills them.
    buffer_ = std::make_unique_for_overwrite<char[]>(kReadSize);
    return true;
}

RowFileReader::Progress RowFileReader::ReadPiece(size_t maxBytes,
                                                 const RowFileLineHandler& onLine) {
    // maxBytes is checked only between reads, so a piece may run up to one buffer past it.
    for (size_t read = 0; read < maxBytes;) {
        ssize_t got = ::read(fd_, buffer_.get(), kReadSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Progress::Failed;
        if (got == 0) {
            // At the end of the file, the unfinished tail, if any, is handed on as the last line.
            splitter_.Finish(onLine);
            return Progress::Done;
        }
        read += static_cast<size_t>(got);
        splitter_.Feed(std::string_view(buffer_.get(), static_cast<size_t>(got)), onLine);
    }
    return Progress::More;
}

bool ReadRowFile(const std::string& path, const RowFileLineHandler& onLine) {
    RowFileReader reader;
    if (!reader.Open(path)) return false;
    for (;;) {
        // With SIZE_MAX as the limit, each call reads until the end of the file or an error.
        switch (reader.ReadPiece(SIZE_MAX, onLine)) {
            case RowFileReader::Progress::More:
                break;
            case RowFileReader::Progress::Done:
                return true;
            case RowFileReader::Progress::Failed:
                return false;
        }
    }
}

bool WriteRowFile(const std::string& path, const RowStore& rows) {
    FileDescriptor file(OpenFileToWrite(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (file.Get() < 0) return false;
    bool written = true;
    std::string line;
    for (size_t index = 0; index < rows.Count(); ++index) {
        line.clear();
        AppendRowLine(line, rows.At(index).Texts(), kFileLineEnd);
        // The write comes first, so every line is still tried after one has failed.
        written = WriteAll(file.Get(), line) && written;
    }
    // Closing here lets a failed close count as a failed write; it also leaves the descriptor at
    // -1, so the destructor does not close it again.
    return file.Close() && written;
}

}  // namespace traceview
