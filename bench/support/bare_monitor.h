#pragma once
// The baseline of the trace benchmarks: a bare monitor that registers with plain device calls
// and takes the halves on the calling thread as fast as it can, counting their lines.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/event.h"
#include "base/shared_memory.h"
#include "platform/device.h"
#include "wire/nxb_wire.h"

namespace benchsupport {

struct Tally {
    uint64_t blocks = 0;
    uint64_t lines = 0;  // trace lines, without the core's loss lines
    uint64_t bytes = 0;
    uint64_t lost = 0;  // lines the core reported dropped
    double seconds = 0;
    double activeSeconds = 0;  // from the first block with lines to the last one

    // Counts the lines of one TraceBlock, and the lines its loss line reports dropped.
    void Count(const char* block);
    void Add(const Tally& other);
    double BlocksPerSecond() const { return double(blocks) / seconds; }
    double LinesPerSecond() const { return double(lines) / seconds; }
    double MegabytesPerSecond() const { return double(bytes) / seconds / 1e6; }
    // How full the halves came on average: near 1 when the monitor sets the pace, well below
    // when the modules (or the core) do and the monitor takes what has come so far.
    double HalfFill() const {
        return blocks == 0 ? 0 : double(bytes) / double(blocks) / double(nxb::wire::kHalfBytes);
    }
};

class BareMonitor {
  public:
    // Checks the version and registers on the NT device of the current NXB directory.
    bool Open();
    // Takes halves until the time is up or the core stops answering; onBlock, when given, sees
    // each block taken.
    Tally Run(std::chrono::duration<double> length,
              const std::function<void(const char* block)>& onBlock = {});
    // A further request on the handle that takes the halves, from any thread: a monitor's
    // requests wait for each other on it.
    platform::ControlReply Control(const platform::ControlCall& call) {
        return device_->Control(call);
    }
    void Close();

  private:
    bool WaitReady();

    std::shared_ptr<platform::Device> device_;
    std::unique_ptr<platform::SharedMemory> memory_;
    platform::Event ready_;
    int half_ = 0;  // the half the next take hands over, kept from one Run() to the next
};

}  // namespace benchsupport
