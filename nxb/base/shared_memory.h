#pragma once
// Shared mappings backed by memfd, sealed against shrinking so that a peer that maps them
// can never fault on a truncated file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedMemory {
  public:
    // A new zero-filled mapping of size bytes, known to the device transport by its address;
    // placed at placeHint when that range is free, else where the kernel chooses.
    static std::unique_ptr<SharedMemory> Create(size_t size, void* placeHint = nullptr);
    // Maps a peer's mapping (the core's side). Fails with a message in *error when the
    // descriptor is no mapping of at least size bytes sealed against shrinking.
    static std::unique_ptr<SharedMemory> Attach(int fd, size_t size, std::string* error);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    int Descriptor() const { return fd_; }

    // The descriptor of the mapping created in this process whose first byte has this
    // 32-bit address word, or -1; also -1 when two live mappings have it, as the word cannot
    // tell them apart. The transport uses it to send the mapping with RegisterMonitor.
    static int FindDescriptor(uint32_t addressWord);

  private:
    SharedMemory(int fd, uint8_t* data, size_t size, bool registered);
    int fd_;
    uint8_t* data_;
    size_t size_;
    bool registered_;
};

// The 32-bit address word a record carries for a pointer.
inline uint32_t AddressWord(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace platform
