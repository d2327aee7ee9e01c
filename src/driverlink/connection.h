#pragma once
// The pieces of a link's connection to the core: the shared TraceBuffer, the events the core
// signals, the 9x form's system library and the reader thread. The forms open and close it in
// their own orders.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/event.h"
#include "driverlink/connection_inventory.h"
#include "driverlink/connection_platform.h"
#include "driverlink/protocol.h"
#include "driverlink/trace_reader.h"
#include "platform/system_library.h"

namespace driverlink {

class Connection {
  public:
    explicit Connection(const ConnectionPlatform& platform) : platform_(platform) {}
    // The reader must have been stopped by then: it uses the link that owns the connection.
    ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What a previous connection left behind goes before a new one starts.
    void ForgetPrevious();
    bool AllocateTraceBuffer();
    void DropTraceBuffer() { buffer_.reset(); }
    void CreateEvents(bool withReaderStop);
    // The system library the 9x form finds OpenVxDHandle in; false when it cannot be loaded.
    bool LoadLibrary(const char* name);
    void* FindFunction(const char* name) const;
    void FreeLibrary();

    // The registration that points the core at the current half.
    MonitorRegistration RegistrationFor(uint32_t eventWord) const;
    platform::Event& TraceReady() const { return *traceReady_; }
    platform::Event* ReaderStop() const { return readerStop_.get(); }

    // Where the reader hands each TraceBlock.
    void SetHandler(TraceBlockHandler handler) { handler_ = std::move(handler); }
    // Starts `reader` at idle priority, taking the halves through `link`; `wake` is the event
    // that wakes it for StopReader. False when no thread could be created.
    bool StartReader(DriverLink& link, ReaderFunction reader, platform::Event* wake);
    // Ends the reader and waits for it, so that it no longer touches the device or the
    // TraceBuffer. Its handler must not wait for this thread: whoever hands blocks to a view
    // holds that hand-over before closing.
    void StopReader();

    void FillInventory(ConnectionInventory& inventory) const;

  private:
    const ConnectionPlatform& platform_;
    TraceBlockHandler handler_;
    std::unique_ptr<TraceBuffer> buffer_;
    std::unique_ptr<platform::Event> traceReady_;
    std::unique_ptr<platform::Event> readerStop_;
    platform::LibraryHandle library_ = nullptr;
    platform::Event* wake_ = nullptr;
    std::thread reader_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> readerRunning_{false};
    mutable std::mutex readerEndMutex_;
    std::optional<int> readerResult_;  // set by the reader as it ends
};

}  // namespace driverlink
