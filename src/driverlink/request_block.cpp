#include "driverlink/request_block.h"

#include <cstdlib>
#include <mutex>

namespace driverlink {
namespace {

std::mutex& AllocatorMutex() {
    static std::mutex m;
    return m;
}
BlockAllocator& Allocator() {
    static BlockAllocator allocator;
    return allocator;
}

void* AllocateZeroed(size_t size) {
    BlockAllocator allocator;
    {
        std::lock_guard lock(AllocatorMutex());
        allocator = Allocator();
    }
    if (allocator) return allocator(size);
    return std::calloc(size == 0 ? 1 : size, 1);
}

}  // namespace

RequestBlock::RequestBlock(size_t size)
    : data_(static_cast<uint8_t*>(AllocateZeroed(size))), size_(size) {}

RequestBlock::~RequestBlock() {
    std::free(data_);
}

void SetBlockAllocatorForTesting(BlockAllocator allocator) {
    std::lock_guard lock(AllocatorMutex());
    Allocator() = std::move(allocator);
}

}  // namespace driverlink
