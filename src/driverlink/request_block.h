#pragma once
// The zero-filled heap blocks in which the 9x form builds its request input and reply.
// Allocation can fail; tests replace the allocator to see that path.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace driverlink {

// Returns zero-filled memory that std::free releases, or null.
using BlockAllocator = std::function<void*(size_t size)>;

class RequestBlock {
  public:
    explicit RequestBlock(size_t size);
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

// An empty allocator restores the standard one (calloc).
void SetBlockAllocatorForTesting(BlockAllocator allocator);

}  // namespace driverlink
