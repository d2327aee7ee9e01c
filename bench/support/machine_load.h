#pragma once
// What the machine was doing while a benchmark ran: the load average, and how long a thread of
// this process ran and how long it stood ready to run without a processor.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace benchsupport {

// The load averages over 1, 5 and 15 minutes and the running/all tasks, as /proc/loadavg
// gives them, so that a slow round can be matched with the load it ran under; "unknown" when
// they cannot be read.
std::string LoadAverage();
// The load average over the last minute, -1 when it cannot be read.
double OneMinuteLoad();

// The machine's processor time so far, from /proc/stat, in clock ticks.
struct ProcessorTime {
    uint64_t idle = 0;  // idle and waiting for input or output
    uint64_t all = 0;
    // How many processors stood idle on average since `earlier`: a figure near 0 means that
    // every processor had work, and an idle-priority thread then gets next to none.
    double IdleProcessorsSince(const ProcessorTime& earlier) const;
};
ProcessorTime MachineProcessorTime();

// A thread's time on a processor and waiting for one, from the scheduler's own counters.
struct ThreadSchedule {
    double ranMs = 0;
    double waitedMs = 0;  // ready to run, but another thread had the processor
    uint64_t slices = 0;  // times it got a processor
    ThreadSchedule Since(const ThreadSchedule& earlier) const;
};

// The figures of thread `tid` of process `pid` (0: this one); all 0 when it is gone.
ThreadSchedule ScheduleOf(pid_t tid, pid_t pid = 0);
// The first thread of process `pid` (0: this one) that runs at idle priority (SCHED_IDLE), or 0.
pid_t FindIdlePriorityThread(pid_t pid = 0);

}  // namespace benchsupport
