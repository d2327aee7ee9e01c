#include "driverlink/processor_escape.h"

#include <fcntl.h>
#include <sched.h>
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

}  // namespace

ProcessorEscape::ProcessorEscape()
    : schedstat_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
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
    if (waited * kRanPerWaitedWorthAMove > ran) MoveOffThisProcessor();
}

// Narrowing the mask moves the thread at once; widening it again right after does not move it
// back, so only the processor changes.
bool MoveOffThisProcessor() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(sched_getcpu(), &elsewhere);
    if (CPU_COUNT(&elsewhere) == 0) return false;
    if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) != 0) return false;
    sched_setaffinity(0, sizeof allowed, &allowed);
    return true;
}

}  // namespace driverlink
