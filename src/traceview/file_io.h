#pragma once
// Writing whole byte runs to a file descriptor, for the log file and row files.
#include <string_view>

namespace traceview {

// Writes all of bytes, resuming after short writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace traceview
