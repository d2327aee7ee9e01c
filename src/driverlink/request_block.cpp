#include "driverlink/request_block.h"

#include <cstdlib>
#include <utility>

#include "base/replaceable.h"

namespace driverlink {
namespace {

platform::Replaceable<BlockAllocator>& Allocator() {
    static platform::Replaceable<BlockAllocator> allocator;
    return allocator;
}

void* AllocateZeroed(size_t size) {
    if (BlockAllocator allocator = Allocator().Get()) return allocator(size);
    return std::calloc(size == 0 ? 1 : size, 1);
}

}  // namespace

RequestBlock::RequestBlock(size_t size)
    : data_(static_cast<uint8_t*>(AllocateZeroed(size))), size_(size) {}

RequestBlock::~RequestBlock() {
    std::free(data_);
}

void SetBlockAllocatorForTesting(BlockAllocator allocator) {
    Allocator().Set(std::move(allocator));
}

}  // namespace driverlink
