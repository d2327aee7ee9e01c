#include "traceview/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "traceview/file_io.h"
#include "traceview/row_format.h"

namespace traceview {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

}  // namespace

LogFile::~LogFile() {
    Close();
}

LogFile::OpenResult LogFile::Open(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd_ >= 0) return OpenResult::Created;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
    if (fd_ >= 0) return OpenResult::Appended;
    return OpenResult::Failed;
}

void LogFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

void LogFile::WriteRow(const RowTexts& texts) {
    if (fd_ < 0) return;
    line_.clear();
    AppendRowLine(line_, texts, kFileLineEnd);
    WriteAll(fd_, line_);
}

}  // namespace traceview
