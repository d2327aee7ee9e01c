#include "process_status.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace windowbench {
namespace {

// utime + stime of a "stat" file of /proc, in seconds.
double StatCpuSeconds(const std::string& path) {
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: the fields are counted after it, from
    // the third field (state) on; utime and stime are the 14th and 15th.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

uint64_t StatusBytes(pid_t pid, std::string_view field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string head = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(head))  // "VmHWM:    123456 kB"
            return std::strtoull(line.c_str() + head.size(), nullptr, 10) * 1024;
    }
    return 0;
}

double CpuSeconds(pid_t pid) {
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}

double ThreadCpuSeconds(pid_t pid, pid_t tid) {
    return StatCpuSeconds("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                          "/stat");
}

std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace windowbench
