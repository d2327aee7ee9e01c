/*
 * Create makes a memfd of the given size, seals its size, maps it shared and records its address
 * with the descriptor in a registry. FindDescriptor uses that registry to turn the 32-bit address
 * word of a record back into a descriptor to send. Attach maps a peer's descriptor after checking
 * it and never registers it. The destructor drops the registry entry before it unmaps and closes.
 */
#include "base/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// Keyed by the whole address: mappings whose addresses share the low 32 bits each keep their
// own entry.
std::unordered_map<uintptr_t, int>& Registry() {
    static std::unordered_map<uintptr_t, int> r;
    return r;
}

}  // namespace

SharedMemory::SharedMemory(int fd, uint8_t* data, size_t size, bool registered)
    : fd_(fd), data_(data), size_(size), registered_(registered) {}

std::unique_ptr<SharedMemory> SharedMemory::Create(size_t size, void* placeHint) {
    int fd = memfd_create("korvix-trace", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    // The size is set first, because once the file is sealed against shrinking and growing,
    // ftruncate can no longer change it.
    if (ftruncate(fd, off_t(size)) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
        close(fd);
        return nullptr;
    }
    void* p = mmap(placeHint, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    {
        std::lock_guard lock(RegistryMutex());
        Registry()[reinterpret_cast<uintptr_t>(p)] = fd;
    }
    return std::unique_ptr<SharedMemory>(
        new SharedMemory(fd, static_cast<uint8_t*>(p), size, true));
}

std::unique_ptr<SharedMemory> SharedMemory::Attach(int fd, size_t size, std::string* error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a mapping";
        return nullptr;
    }
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) {
        *error = "mapping not sealed against shrinking";
        return nullptr;
    }
    // The shrink seal is already checked, so the size read here cannot later drop below size.
    if (st.st_size < off_t(size)) {
        *error = "mapping smaller than " + std::to_string(size) + " bytes";
        return nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        *error = std::string("cannot map: ") + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<SharedMemory>(
        new SharedMemory(fd, static_cast<uint8_t*>(p), size, false));
}

SharedMemory::~SharedMemory() {
    // Only mappings made by Create are registered.
    if (registered_) {
        std::lock_guard lock(RegistryMutex());
        Registry().erase(reinterpret_cast<uintptr_t>(data_));
    }
    munmap(data_, size_);
    close(fd_);
}

int SharedMemory::FindDescriptor(uint32_t addressWord) {
    std::lock_guard lock(RegistryMutex());
    int found = -1;
    // A scan rather than a lookup, as the word holds only the low 32 bits: mappings at
    // 0x7f0000001000 and 0x7f0100001000 both give 0x00001000.
    for (const auto& [address, fd] : Registry()) {
        if (AddressWord(reinterpret_cast<const void*>(address)) != addressWord) continue;
        if (found >= 0) return -1;  // sending either could hand the core the wrong mapping
        found = fd;
    }
    return found;
}

}  // namespace platform
