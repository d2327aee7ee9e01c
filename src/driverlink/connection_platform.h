#pragma once
// The platform operations a link relies on; tests hand a link their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/device.h"
#include "platform/system_library.h"

namespace driverlink {

// Returns zero-filled memory that std::free releases, or null.
using BlockAllocator = std::function<void*(size_t size)>;

struct ConnectionPlatform {
    std::function<platform::OpenedDevice(const std::string& name)> openDevice;
    // Starts body on a new thread; false when no thread could be created.
    std::function<bool(std::thread* thread, std::function<void()> body)> startThread;
    std::function<platform::LibraryHandle(const char* name)> loadLibrary;
    std::function<void*(platform::LibraryHandle library, const char* name)> findFunction;
    std::function<void(platform::LibraryHandle library)> freeLibrary;
    // The 9x form's zero-filled request blocks.
    BlockAllocator allocateBlock;
};
ConnectionPlatform DefaultConnectionPlatform();

}  // namespace driverlink
