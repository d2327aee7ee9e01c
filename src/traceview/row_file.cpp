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
    pending_.append(bytes.substr(0, keep - std::min(pending_.size(), keep)));
}

void RowFileLineSplitter::Emit(std::string_view line, const RowFileLineHandler& onLine) const {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    onLine(line.substr(0, longestLine_));
}

void RowFileLineSplitter::Feed(std::string_view bytes, const RowFileLineHandler& onLine) {
    for (size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n')) {
        if (pending_.empty()) {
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
            return {fields[0], fields[1], fields[2], {}};
        }
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    return {fields[0], fields[1], fields[2], line};
}

bool ReadRowFile(const std::string& path, const RowFileLineHandler& onLine) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    RowFileLineSplitter splitter(kLongestRowFileLine);
    for (;;) {
        ssize_t got = ::read(file.Get(), buffer.get(), kReadSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        splitter.Feed(std::string_view(buffer.get(), static_cast<size_t>(got)), onLine);
    }
    splitter.Finish(onLine);
    return true;
}

bool WriteRowFile(const std::string& path, const RowStore& rows) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) return false;
    bool written = true;
    std::string line;
    for (size_t index = 0; index < rows.Count(); ++index) {
        line.clear();
        AppendRowLine(line, rows.At(index).Texts(), kFileLineEnd);
        written = WriteAll(file.Get(), line) && written;
    }
    return file.Close() && written;
}

}  // namespace traceview
