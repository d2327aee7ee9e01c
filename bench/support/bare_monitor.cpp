/*
 * Drives the trace buffer from the monitor side with plain device control calls. Open creates the
 * shared memory, checks the interface version and registers the buffer's address, its size and the
 * ready event's handle. Run then loops: it waits on the event, asks the core to hand over a half,
 * counts that half into a Tally and switches halves. Close unregisters and closes the device. Run
 * and Close use device_ and memory_ without checking them, so Open must have succeeded first.
 */
#include "bare_monitor.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "wire/nxb_wire.h"

namespace benchsupport {
namespace {

namespace wire = nxb::wire;
using Clock = std::chrono::steady_clock;

// The core's loss line "NXB <time> <n> trace lines lost": the number of lines it dropped.
uint64_t LostLinesIn(std::string_view line) {
    static constexpr std::string_view kHead = "NXB ", kEnd = " trace lines lost";
    if (!line.starts_with(kHead) || !line.ends_with(kEnd)) return 0;
    line.remove_suffix(kEnd.size());
    // Parses the last space-separated word before the suffix, so "NXB <time> 17 trace lines lost"
    // yields 17; a non-number there gives 0.
    return std::strtoull(std::string(line.substr(line.rfind(' ') + 1)).c_str(), nullptr, 10);
}

}  // namespace

void Tally::Count(const char* block) {
    ++blocks;
    // A block is a run of NUL-ended lines closed by an empty line, so the loop stops at the first
    // empty string.
    for (const char* p = block; *p != '\0';) {
        const size_t length = std::strlen(p);
        // A loss line adds its count to lost and is not counted as a line; a loss line that
        // reports 0 falls to the else branch and counts as a trace line.
        if (const uint64_t dropped = LostLinesIn({p, length}); dropped > 0) {
            lost += dropped;
        } else {
            ++lines;
            // The +1 counts each line's NUL, so bytes is the space the lines took in the half,
            // which HalfFill divides by kHalfBytes.
            bytes += length + 1;
        }
        p += length + 1;
    }
}

void Tally::Add(const Tally& other) {
    blocks += other.blocks;
    lines += other.lines;
    lost += other.lost;
    bytes += other.bytes;
    seconds += other.seconds;
    activeSeconds += other.activeSeconds;
}

bool BareMonitor::Open() {
    device_ = platform::OpenDevice("\\\\.\\NXB").device;
    memory_ = platform::SharedMemory::Create(wire::kTraceBufferBytes);
    if (!device_ || !memory_) return false;
    const uint32_t version = wire::kNtInterfaceVersion;
    uint32_t coreVersion = 0;
    // The version goes in as 4 bytes and the core's version comes back in 4; a failed request ends
    // Open with false.
    if (!device_->Control({wire::kCheckVersionCodes.nt, &version, 4, 4, &coreVersion, 4}).ok)
        return false;
    const uint32_t record[3] = {platform::AddressWord(memory_->Data()), wire::kTraceBufferBytes,
                                ready_.Handle()};
    uint32_t already = 0;
    const platform::ControlReply registered = device_->Control(
        {wire::kRegisterMonitorCodes.nt, record, sizeof record, sizeof record, &already, 4});
    // Registration counts as done only when the request succeeds and the reply word stays 0.
    return registered.ok && already == 0;
}

Tally BareMonitor::Run(std::chrono::duration<double> length,
                       const std::function<void(const char* block)>& onBlock) {
    Tally tally;
    const auto start = Clock::now();
    Clock::time_point firstLines{}, lastLines{};
    while (Clock::now() - start < length) {
        // The 100 ms wait in WaitReady brings control back here, so the time limit is checked at
        // least that often even when no half is ready.
        if (!WaitReady()) continue;
        // A failed take ends the run early, and the tally covers only what was taken so far.
        if (!device_->Control({wire::kTakeTraceBufferCodes.nt, nullptr, 4, 0, nullptr, 4}).ok)
            break;
        const uint64_t linesBefore = tally.lines;
        // half_ picks which of the two kHalfBytes halves was just handed over, alternating 0, 1,
        // 0, ...
        const char* block =
            reinterpret_cast<const char*>(memory_->Data()) + half_ * wire::kHalfBytes;
        tally.Count(block);
        if (onBlock) onBlock(block);
        half_ ^= 1;
        if (tally.lines == linesBefore) continue;
        lastLines = Clock::now();
        // firstLines is set only once, on the first block with trace lines; if no block had any,
        // both times stay at the epoch and activeSeconds is 0.
        if (firstLines == Clock::time_point{}) firstLines = lastLines;
    }
    tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tally.activeSeconds = std::chrono::duration<double>(lastLines - firstLines).count();
    return tally;
}

void BareMonitor::Close() {
    // Unregistering comes before closing, since the request needs the open handle.
    device_->Control({wire::kUnregisterMonitorCodes.nt, nullptr, 4, 0, nullptr, 4});
    device_->Close();
}

// An event that is already set costs one call, as in the driver link; only then does it wait.
bool BareMonitor::WaitReady() {
    uint64_t value;
    // A full 8-byte read takes a signal that is already there. Otherwise it polls for up to 100 ms
    // and reads once more, returning false on a timeout or an error so that Run rechecks its
    // deadline.
    if (read(ready_.Descriptor(), &value, sizeof value) == sizeof value) return true;
    pollfd p{ready_.Descriptor(), POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return false;
    return read(ready_.Descriptor(), &value, sizeof value) == sizeof value;
}

}  // namespace benchsupport
