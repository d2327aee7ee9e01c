#pragma once
// The zero-filled heap blocks in which the 9x form builds its request input and reply.
// Allocation can fail: the block is then not valid.
#include <cstddef>
#include <cstdint>

#include "driverlink/connection_platform.h"

namespace driverlink {

class RequestBlock {
  public:
    RequestBlock(const BlockAllocator& allocate, size_t size);
    ~RequestBlock();
    RequestBlock(const RequestBlock&) = delete;
    RequestBlock& operator=(const RequestBlock&) = delete;

    bool Valid() const { return data_ != nullptr; }
    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

  private:
    uint8_t* data_;
    size_t size_;
};

// The standard allocator: calloc, one byte at least.
void* AllocateZeroedBlock(size_t size);

}  // namespace driverlink
