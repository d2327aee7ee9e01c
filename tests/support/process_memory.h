#pragma once
// What a running process (a child under test) holds in memory, as the kernel counts it.
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace testsupport {

// The most resident memory the process has held so far, in KiB (VmHWM of /proc/<pid>/status);
// nothing when the process is gone or the value cannot be read.
std::optional<uint64_t> PeakResidentKib(pid_t pid);

}  // namespace testsupport
