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

// The CPU time (user and system, in seconds) a process has used so far, all its threads
// together; ThreadCpuSeconds the same for one of its threads. 0 when it cannot be read.
double CpuSeconds(pid_t pid);
double ThreadCpuSeconds(pid_t pid, pid_t tid);

// What a monitor process uses from the meter's making on: CPU time of all its threads and of
// its UI thread (the main one), and its peak RSS so far.
class MonitorMeter {
  public:
    explicit MonitorMeter(pid_t pid)
        : pid_(pid), cpuAtStart_(CpuSeconds(pid)), uiCpuAtStart_(ThreadCpuSeconds(pid, pid)) {}
    double Cpu() const { return CpuSeconds(pid_) - cpuAtStart_; }
    double UiCpu() const { return ThreadCpuSeconds(pid_, pid_) - uiCpuAtStart_; }
    uint64_t PeakRss() const { return StatusBytes(pid_, "VmHWM"); }

  private:
    pid_t pid_;
    double cpuAtStart_;
    double uiCpuAtStart_;
};

// The 1-, 5- and 15-minute load averages as /proc/loadavg gives them.
std::string LoadAverage();

}  // namespace windowbench
