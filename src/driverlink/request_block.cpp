/*
 * Owns a zero-filled block from the given allocator and frees it when destroyed; a zero size still
 * gets one byte.
 */
#include "driverlink/request_block.h"

#include <cstdlib>

namespace driverlink {

RequestBlock::RequestBlock(const BlockAllocator& allocate, size_t size)
    : data_(static_cast<uint8_t*>(allocate(size))), size_(size) {}

RequestBlock::~RequestBlock() {
    std::free(data_);
}

void* AllocateZeroedBlock(size_t size) {
    return std::calloc(size == 0 ? 1 : size, 1);
}

}  // namespace driverlink
