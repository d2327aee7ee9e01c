/*
 * Takes size bytes of shared memory, splits them at size / 2 and starts each half as an empty
 * block with half 1 current.
 */
#include "driverlink/trace_buffer.h"

namespace driverlink {

bool TraceBuffer::Allocate(uint32_t size) {
    auto memory = platform::SharedMemory::Create(size);
    if (!memory) return false;
    memory_ = std::move(memory);
    base = reinterpret_cast<char*>(memory_->Data());
    second = base + size / 2;
    current = 1;
    base[0] = '\0';
    second[0] = '\0';
    return true;
}

}  // namespace driverlink
