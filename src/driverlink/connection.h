#pragma once
// The monitor's one connection to the core: the device, the shared TraceBuffer, the events
// the core signals and the reader thread. Opened once by the document, closed once by it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "driverlink/trace_reader.h"
#include "platform/device.h"
#include "platform/system_library.h"

namespace driverlink {

// 0 when open with the reader running; otherwise 2, 12, 14, or 16 for an unknown
// PlatformMode, after the failure's line (NT) or box (9x).
int OpenDriverConnection(TraceBlockHandler handler);
// 0; 12 when unregistering failed; on 9x the core's result word, or 2 while the device is
// unavailable; 16 for an unknown PlatformMode. The reader has ended when it returns.
int CloseDriverConnection();

// The platform operations the connection relies on; tests replace them.
struct ConnectionPlatform {
    std::function<std::shared_ptr<platform::Device>(const std::string& name, uint32_t* error)>
        openDevice;
    // Starts body on a new thread; false when no thread could be created.
    std::function<bool(std::thread* thread, std::function<void()> body)> startThread;
    std::function<platform::LibraryHandle(const char* name)> loadLibrary;
    std::function<void*(platform::LibraryHandle library, const char* name)> findFunction;
    std::function<void(platform::LibraryHandle library)> freeLibrary;
};
ConnectionPlatform DefaultConnectionPlatform();
void SetConnectionPlatform(ConnectionPlatform connectionPlatform);

// What the connection holds at the moment.
struct ConnectionInventory {
    bool traceBuffer = false;
    bool traceReadyEvent = false;
    bool readerStopEvent = false;
    bool library = false;
    bool handler = false;
    bool readerRunning = false;
    int readerResult = -1;  // what the last reader returned; -1 while none has ended
};
ConnectionInventory InspectConnection();

}  // namespace driverlink
