#include "traceview/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "traceview/file_io.h"
#include "traceview/row_format.h"

namespace traceview {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;

// Opens an existing log file to append to it. A symlink is first refused and then followed
// only when MayFollowLinkAt allows it, so that the check and the open see the same link.
int OpenToAppend(const std::string& path) {
    const int fd = OpenFileToWrite(path, kAppendFlags | O_NOFOLLOW, kNewFileMode);
    if (fd >= 0 || errno != ELOOP || !MayFollowLinkAt(path)) return fd;
    return OpenFileToWrite(path, kAppendFlags, kNewFileMode);
}

}  // namespace

LogFile::~LogFile() {
    Close();
}

LogFile::OpenResult LogFile::Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd_ >= 0) return OpenResult::Created;
    fd_ = OpenToAppend(path);
    if (fd_ >= 0) return OpenResult::Appended;
    return OpenResult::Failed;
}

bool LogFile::Close() {
    pending_.clear();
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

void LogFile::AddRow(const RowTexts& texts) {
    AppendRowLine(pending_, texts, kFileLineEnd);
}

void LogFile::AddSingleLineRow(const RowTexts& texts) {
    AppendSingleLineRow(pending_, texts, kFileLineEnd);
}

bool LogFile::Write() {
    if (fd_ < 0 || pending_.empty()) return true;
    const bool written = WriteAll(fd_, pending_);
    pending_.clear();
    return written;
}

}  // namespace traceview
