#include "process_status.h"

#include <cstdlib>
#include <fstream>

namespace windowbench {

uint64_t StatusBytes(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string head = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(head))  // "VmHWM:    123456 kB"
            return std::strtoull(line.c_str() + head.size(), nullptr, 10) * 1024;
    }
    return 0;
}

std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace windowbench
