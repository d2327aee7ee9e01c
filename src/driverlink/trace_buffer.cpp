#include "driverlink/trace_buffer.h"

namespace driverlink {

bool TraceBuffer::Allocate(uint32_t size) {
    auto memory = platform::SharedMemory::Create(size);
    if (!memory) return false;
    memory_ = std::move(memory);
    base = reinterpret_cast<char*>(memory_->Data());
    halfSize = size / 2;
    second = base + halfSize;
    current = 1;
    base[0] = '\0';
    second[0] = '\0';
    return true;
}

}  // namespace driverlink
