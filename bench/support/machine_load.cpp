/*
 * Reads machine and thread figures from Linux's /proc files: the load average, total and idle
 * processor ticks, a thread's scheduler counters, and the first thread that runs under SCHED_IDLE.
 * Each reader returns a default ("unknown", -1, zeros or 0) when its file cannot be read. The
 * ProcessorTime and ThreadSchedule snapshots are taken twice and subtracted to give the figures
 * for the time between.
 */
#include "machine_load.h"

#include <dirent.h>
#include <sched.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <fstream>

namespace benchsupport {
namespace {

std::string TasksOf(pid_t pid) {
    // pid 0 picks /proc/self, so the default arguments read this process's own threads.
    return "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
}

}  // namespace

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen, tasks;
    if (!(file >> one >> five >> fifteen >> tasks)) return "unknown";
    return one + " " + five + " " + fifteen + " " + tasks;
}

double OneMinuteLoad() {
    std::ifstream file("/proc/loadavg");
    double one = -1;
    return file >> one ? one : -1;
}

double ProcessorTime::IdleProcessorsSince(const ProcessorTime& earlier) const {
    // Returns 0 when no ticks have passed, which avoids a division by zero. Example: 400 idle
    // ticks out of 1000 on 8 processors gives 0.4 * 8 = 3.2 idle processors.
    if (all <= earlier.all) return 0;
    return double(idle - earlier.idle) / double(all - earlier.all) * get_nprocs();
}

// The first line of /proc/stat: "cpu user nice system idle iowait irq softirq steal ...".
ProcessorTime MachineProcessorTime() {
    std::ifstream file("/proc/stat");
    std::string label;
    if (!(file >> label) || label != "cpu") return {};
    ProcessorTime time;
    uint64_t ticks = 0;
    // Sums the first eight counters, up to steal; fields 3 and 4 (idle and iowait) also go into
    // idle.
    for (int field = 0; field < 8 && file >> ticks; ++field) {
        time.all += ticks;
        if (field == 3 || field == 4) time.idle += ticks;
    }
    return time;
}

ThreadSchedule ThreadSchedule::Since(const ThreadSchedule& earlier) const {
    return {ranMs - earlier.ranMs, waitedMs - earlier.waitedMs, slices - earlier.slices};
}

// /proc/<pid>/task/<tid>/schedstat: nanoseconds on a processor, nanoseconds waiting on a run
// queue, and the number of times the thread was given a processor.
ThreadSchedule ScheduleOf(pid_t tid, pid_t pid) {
    std::ifstream file(TasksOf(pid) + "/" + std::to_string(tid) + "/schedstat");
    uint64_t ranNs = 0, waitedNs = 0, slices = 0;
    if (!(file >> ranNs >> waitedNs >> slices)) return {};
    // Nanoseconds become milliseconds: 2500000 ns reads as 2.5 ms.
    return {double(ranNs) / 1e6, double(waitedNs) / 1e6, slices};
}

pid_t FindIdlePriorityThread(pid_t pid) {
    DIR* tasks = opendir(TasksOf(pid).c_str());
    if (tasks == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = readdir(tasks)) {
        // The entries "." and ".." parse to 0 with atoi, and the tid > 0 test skips them.
        const pid_t tid = pid_t(std::atoi(entry->d_name));
        if (tid > 0 && sched_getscheduler(tid) == SCHED_IDLE) {
            found = tid;
            break;
        }
    }
    closedir(tasks);
    return found;
}

}  // namespace benchsupport
