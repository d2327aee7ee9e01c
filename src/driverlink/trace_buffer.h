#pragma once
// The trace buffer shared with the core (kTraceBufferSize bytes), in two halves. The core writes
// one half while the monitor reads the other; each half holds a TraceBlock: NUL-ended lines, then
// an empty line.
#include <cstdint>
#include <memory>

#include "base/shared_memory.h"

namespace driverlink {

class TraceBuffer {
  public:
    TraceBuffer() = default;
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    // Takes size bytes of shared memory that the core can map, with an empty TraceBlock in
    // each half and half 1 current. False when no memory could be had.
    bool Allocate(uint32_t size);
    char* CurrentHalf() const { return current == 1 ? base : second; }
    void Flip() { current = current == 1 ? 2 : 1; }

    char* base = nullptr;    // first byte, start of half 1
    char* second = nullptr;  // start of half 2
    int current = 1;         // the half the monitor reads next

  private:
    std::unique_ptr<platform::SharedMemory> memory_;
};

}  // namespace driverlink
