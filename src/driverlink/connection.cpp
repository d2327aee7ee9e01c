/*
 * Manages the parts of a link's connection and the reader thread's life. ForgetPrevious drops what
 * an earlier opening left. The link form sets up the buffer, the events and the library.
 * StartReader runs the reader at idle priority and stores its result under a mutex. StopReader
 * flags closing, wakes the reader and joins it.
 */
#include "driverlink/connection.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

#include "driverlink/request_block.h"

namespace driverlink {
namespace {

// Failing to create the thread raises std::system_error; turning it into false lets StartReader
// report the failure instead.
bool StartThread(std::thread* thread, std::function<void()> body) {
    try {
        *thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void SetIdlePriority(std::thread& thread) {
    sched_param parameters{};
    // SCHED_IDLE takes a priority of zero, hence the zeroed parameters.
    pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &parameters);
}

}  // namespace

ConnectionPlatform DefaultConnectionPlatform() {
    return {platform::OpenDevice,        StartThread,
            platform::LoadSystemLibrary, platform::FindLibraryFunction,
            platform::FreeSystemLibrary, AllocateZeroedBlock};
}

void Connection::ForgetPrevious() {
    // Each step does nothing when its part is absent, so this can run before any opening.
    DropTraceBuffer();
    traceReady_.reset();
    readerStop_.reset();
    FreeLibrary();
}

bool Connection::AllocateTraceBuffer() {
    buffer_ = std::make_unique<TraceBuffer>();
    if (buffer_->Allocate(kTraceBufferSize)) return true;
    // A failed allocation leaves buffer_ null, so FillInventory reports no trace buffer.
    buffer_.reset();
    return false;
}

void Connection::CreateEvents(bool withReaderStop) {
    traceReady_ = std::make_unique<platform::Event>();
    if (withReaderStop) readerStop_ = std::make_unique<platform::Event>();
}

bool Connection::LoadLibrary(const char* name) {
    library_ = platform_.loadLibrary(name);
    return library_ != nullptr;
}

void* Connection::FindFunction(const char* name) const {
    return platform_.findFunction(library_, name);
}

void Connection::FreeLibrary() {
    if (library_ != nullptr) platform_.freeLibrary(library_);
    // Resetting to null keeps a second call from freeing the library again.
    library_ = nullptr;
}

MonitorRegistration Connection::RegistrationFor(uint32_t eventWord) const {
    // buffer_ must exist here. The registration carries the current half's address as a word,
    // kTraceBufferSize and the caller's event word.
    return {platform::AddressWord(buffer_->CurrentHalf()), kTraceBufferSize, eventWord};
}

bool Connection::StartReader(DriverLink& link, ReaderFunction reader, platform::Event* wake) {
    closing_ = false;
    {
        std::lock_guard lock(readerEndMutex_);
        // Clearing the result means the inventory shows none until this reader ends.
        readerResult_.reset();
    }
    readerRunning_ = true;
    wake_ = wake;
    // The context points at the link, the buffer, the events and closing_, which must outlive the
    // thread until StopReader joins it.
    const ReaderContext context{&link,    buffer_.get(), traceReady_.get(), readerStop_.get(),
                                handler_, &closing_};
    auto body = [this, context, reader = std::move(reader)] {
        const int result = reader(context);
        std::lock_guard lock(readerEndMutex_);
        // The result and the running flag change together under readerEndMutex_, so FillInventory
        // reads a matching pair.
        readerResult_ = result;
        readerRunning_ = false;
    };
    if (!platform_.startThread(&reader_, body)) {
        // The body never ran, so nothing else would clear the flag.
        readerRunning_ = false;
        return false;
    }
    SetIdlePriority(reader_);
    return true;
}

void Connection::StopReader() {
    // A reader that never started, or was already joined, leaves nothing to do.
    if (!reader_.joinable()) return;
    closing_ = true;
    // closing_ is set before the wake, so the woken reader sees it and ends.
    if (wake_ != nullptr) wake_->Set();
    reader_.join();
}

void Connection::FillInventory(ConnectionInventory& inventory) const {
    inventory.traceBuffer = buffer_ != nullptr;
    inventory.traceReadyEvent = traceReady_ != nullptr;
    inventory.readerStopEvent = readerStop_ != nullptr;
    inventory.library = library_ != nullptr;
    inventory.handler = static_cast<bool>(handler_);
    std::lock_guard lock(readerEndMutex_);
    inventory.readerRunning = readerRunning_.load();
    inventory.readerResult = readerResult_;
}

}  // namespace driverlink
