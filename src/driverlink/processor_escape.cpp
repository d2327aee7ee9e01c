#include "driverlink/processor_escape.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace driverlink {
namespace {

// Looking costs a system call, so it is done once in this many blocks (a few milliseconds
// while blocks flood in).
constexpr int kBlocksPerLook = 64;
// Standing ready for more than a quarter of its running time is worth a move; on a machine
// with room the reader stands ready for a few per cent of it.
constexpr uint64_t kRanPerWaitedWorthAMove = 4;

// A thread that wakes is put on an idle processor where there is one; a thread that stands
// ready stays where it is.
void SleepToBePlacedAfresh() {
    const timespec moment{0, 1000};
    nanosleep(&moment, nullptr);
}

}  // namespace

ProcessorEscape::ProcessorEscape()
    : schedstat_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
    // The reader's timed sleeps are that moment alone; its other waits have no timeout.
    prctl(PR_SET_TIMERSLACK, 1UL);
    Read(&lastLook_);
}

ProcessorEscape::~ProcessorEscape() {
    if (schedstat_ >= 0) close(schedstat_);
}

bool ProcessorEscape::Read(Times* times) const {
    char text[96];
    const ssize_t length = pread(schedstat_, text, sizeof text - 1, 0);
    if (length <= 0) return false;
    text[length] = '\0';
    return std::sscanf(text, "%" SCNu64 " %" SCNu64, &times->ranNs, &times->waitedNs) == 2;
}

void ProcessorEscape::AfterBlock() {
    if (schedstat_ < 0 || ++blocksSinceLook_ < kBlocksPerLook) return;
    blocksSinceLook_ = 0;
    Times now;
    if (!Read(&now)) return;
    const uint64_t ran = now.ranNs - lastLook_.ranNs;
    const uint64_t waited = now.waitedNs - lastLook_.waitedNs;
    lastLook_ = now;
    if (waited * kRanPerWaitedWorthAMove > ran) SleepToBePlacedAfresh();
}

}  // namespace driverlink
