/*
 * Reads /proc/<pid>/status and parses the number after the VmHWM: label, which the kernel reports
 * in kB.
 */
#include "process_memory.h"

#include <fstream>
#include <string>

namespace testsupport {

std::optional<uint64_t> PeakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = "VmHWM:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
    }
    return std::nullopt;
}

}  // namespace testsupport
