#pragma once
// What /proc tells of a process and of the machine.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace windowbench {

// A size field of /proc/<pid>/status ("VmRSS" the resident set now, "VmHWM" its peak) in
// bytes; 0 when it cannot be read.
uint64_t StatusBytes(pid_t pid, std::string_view field);

// The 1-, 5- and 15-minute load averages as /proc/loadavg gives them.
std::string LoadAverage();

}  // namespace windowbench
