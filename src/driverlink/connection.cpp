#include "driverlink/connection.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <string_view>
#include <system_error>

#include "driverlink/device_slot.h"
#include "driverlink/failure_report.h"
#include "driverlink/link_requests.h"
#include "platform/message_box.h"

namespace driverlink {
namespace {

constexpr const char* kNtDeviceName = "\\\\.\\NXB";
constexpr const char* kVxdDeviceName = "\\\\.\\NXB.VXD";
constexpr const char* kBoxCaption = "Error";

struct Connection {
    TraceBlockHandler handler;
    std::unique_ptr<TraceBuffer> buffer;
    std::unique_ptr<platform::Event> traceReady;
    std::unique_ptr<platform::Event> readerStop;
    platform::LibraryHandle library = nullptr;
    std::thread reader;
    std::atomic<bool> closing{false};
    std::atomic<bool> readerRunning{false};
    std::atomic<int> readerResult{-1};
};

// Never destroyed, so that the end of the process never meets a reader thread still joinable.
Connection& State() {
    static Connection* connection = new Connection;
    return *connection;
}

ConnectionPlatform& Platform() {
    static ConnectionPlatform connectionPlatform = DefaultConnectionPlatform();
    return connectionPlatform;
}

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
    pthread_setschedparam(thread.native_handle(), SCHED_IDLE, &parameters);
}

void ShowErrorBox(const char* text) {
    platform::ShowMessageBox(text, kBoxCaption);
}

bool AllocateTraceBuffer(Connection& c) {
    c.buffer = std::make_unique<TraceBuffer>();
    if (c.buffer->Allocate(kTraceBufferSize)) return true;
    c.buffer.reset();
    return false;
}

void DropTraceBuffer(Connection& c) {
    c.buffer.reset();
}

MonitorRegistration RegistrationFor(const Connection& c, uint32_t eventWord) {
    return {platform::AddressWord(c.buffer->CurrentHalf()), kTraceBufferSize, eventWord};
}

bool StartReader(Connection& c, int (*reader)(const ReaderContext&)) {
    c.closing = false;
    c.readerResult = -1;
    c.readerRunning = true;
    const ReaderContext context{c.buffer.get(), c.traceReady.get(), c.readerStop.get(), c.handler,
                                &c.closing};
    auto body = [&c, context, reader] {
        c.readerResult = reader(context);
        c.readerRunning = false;
    };
    if (!Platform().startThread(&c.reader, body)) {
        c.readerRunning = false;
        return false;
    }
    SetIdlePriority(c.reader);
    return true;
}

// Ends the reader of either form and waits for it, so that it no longer touches the device
// or the TraceBuffer. Its handler must not wait for this thread: whoever hands blocks to a
// view holds that hand-over before closing.
void StopReader(Connection& c, LinkForm form) {
    if (!c.reader.joinable()) return;
    c.closing = true;
    platform::Event* wake = form == LinkForm::kNt ? c.readerStop.get() : c.traceReady.get();
    if (wake != nullptr) wake->Set();
    c.reader.join();
}

void FreeLibrary(Connection& c) {
    if (c.library != nullptr) Platform().freeLibrary(c.library);
    c.library = nullptr;
}

// What a previous connection left behind goes before a new one starts.
void ForgetPreviousConnection(Connection& c) {
    DropTraceBuffer(c);
    c.traceReady.reset();
    c.readerStop.reset();
    FreeLibrary(c);
}

int AbandonNt(Connection& c, std::string_view line) {
    ReportFailure(LinkForm::kNt, line);
    CloseCurrentDevice();
    DropTraceBuffer(c);
    return kResultFailed;
}

int OpenNt(Connection& c, TraceBlockHandler handler) {
    c.handler = std::move(handler);
    if (!AllocateTraceBuffer(c)) return kResultFailed;
    uint32_t error = 0;
    std::shared_ptr<platform::Device> device = Platform().openDevice(kNtDeviceName, &error);
    if (!device) {
        ReportFailure(LinkForm::kNt, "Invalid handle value\n");
        DropTraceBuffer(c);
        return kResultUnavailable;
    }
    InstallDevice(device);
    c.traceReady = std::make_unique<platform::Event>();
    c.readerStop = std::make_unique<platform::Event>();
    if (CheckVersion() != kResultOk) {  // it has reported and closed the device
        DropTraceBuffer(c);
        return kResultFailed;
    }
    switch (RegisterMonitor(RegistrationFor(c, c.traceReady->Handle()))) {
        case RegistrationResult::kRequestFailed:
            return AbandonNt(c, kDeviceIoControlFailedLine);
        case RegistrationResult::kRefused:
            return AbandonNt(c, "Korvix is already running\n");
        case RegistrationResult::kRegistered:
            break;
    }
    if (!StartReader(c, NtTraceReader)) return AbandonNt(c, "Error by creating thread\n");
    return kResultOk;
}

int AbandonVxd(Connection& c, const char* box, int result) {
    CloseCurrentDevice();
    ShowErrorBox(box);
    DropTraceBuffer(c);
    return result;
}

platform::OpenVxDHandleFunction FindOpenVxDHandle(Connection& c) {
    void* function = Platform().findFunction(c.library, "OpenVxDHandle");
    return reinterpret_cast<platform::OpenVxDHandleFunction>(function);
}

int OpenVxdDevice(Connection& c) {
    uint32_t error = 0;
    std::shared_ptr<platform::Device> device = Platform().openDevice(kVxdDeviceName, &error);
    if (device) {
        InstallDevice(device);
        return kResultOk;
    }
    DriverAvailable = 0;
    if (error == platform::kErrorNotSupported)
        ShowErrorBox("Unable to open VxD, \n device does not support DeviceIOCTL\n");
    DropTraceBuffer(c);
    return kResultOpenFailed;
}

int OpenVxd(Connection& c, TraceBlockHandler handler) {
    if (!AllocateTraceBuffer(c)) return kResultFailed;
    c.handler = std::move(handler);
    c.library = Platform().loadLibrary("KERNEL32");
    if (c.library == nullptr) {
        ShowErrorBox("Loading Library failed.");
        DropTraceBuffer(c);
        return kResultFailed;
    }
    platform::OpenVxDHandleFunction openVxDHandle = FindOpenVxDHandle(c);
    if (openVxDHandle == nullptr) {
        ShowErrorBox("Open Handle failed.");
        FreeLibrary(c);
        DropTraceBuffer(c);
        return kResultUnavailable;
    }
    c.traceReady = std::make_unique<platform::Event>();
    if (int opened = OpenVxdDevice(c); opened != kResultOk) return opened;
    if (CheckVersion() != kResultOk) {  // the device stays open
        ShowErrorBox("Wrong Driver Version");
        DropTraceBuffer(c);
        return kResultOpenFailed;
    }
    switch (RegisterMonitor(RegistrationFor(c, openVxDHandle(c.traceReady->Handle())))) {
        case RegistrationResult::kRequestFailed:
            return AbandonVxd(c, "DeviceIOControl failed.", kResultOpenFailed);
        case RegistrationResult::kRefused:
            return AbandonVxd(c, "Return Value: Register NOT successful.", kResultFailed);
        case RegistrationResult::kRegistered:
            break;
    }
    if (!StartReader(c, VxdTraceReader)) {
        ShowErrorBox("Error creating thread.");
        CloseCurrentDevice();
        DropTraceBuffer(c);
        return kResultFailed;
    }
    return kResultOk;
}

int CloseNt(Connection& c) {
    StopReader(c, LinkForm::kNt);
    const int result = UnregisterMonitor();  // on failure it has reported and closed the device
    CloseCurrentDevice();
    return result;
}

int CloseVxd(Connection& c) {
    StopReader(c, LinkForm::kVxd);
    if (DriverAvailable.load() != 1) {
        DropTraceBuffer(c);
        return kResultUnavailable;
    }
    bool storageMissing = false;
    const int result = UnregisterMonitor(&storageMissing);
    if (storageMissing) {
        DropTraceBuffer(c);
        return kResultFailed;
    }
    // A failed request has reported and closed the device; the TraceBuffer then stays.
    if (CurrentDevice() == nullptr) return kResultFailed;
    CloseCurrentDevice();
    DropTraceBuffer(c);
    return result;
}

}  // namespace

ConnectionPlatform DefaultConnectionPlatform() {
    return {platform::OpenDevice, StartThread, platform::LoadSystemLibrary,
            platform::FindLibraryFunction, platform::FreeSystemLibrary};
}

void SetConnectionPlatform(ConnectionPlatform connectionPlatform) {
    Platform() = std::move(connectionPlatform);
}

int OpenDriverConnection(TraceBlockHandler handler) {
    auto form = CurrentLinkForm();
    if (!form) return kResultBadPlatform;
    Connection& c = State();
    StopReader(c, *form);  // a connection still open is replaced, never left running
    ForgetPreviousConnection(c);
    return *form == LinkForm::kNt ? OpenNt(c, std::move(handler)) : OpenVxd(c, std::move(handler));
}

int CloseDriverConnection() {
    auto form = CurrentLinkForm();
    if (!form) return kResultBadPlatform;
    Connection& c = State();
    return *form == LinkForm::kNt ? CloseNt(c) : CloseVxd(c);
}

ConnectionInventory InspectConnection() {
    const Connection& c = State();
    ConnectionInventory inventory;
    inventory.traceBuffer = c.buffer != nullptr;
    inventory.traceReadyEvent = c.traceReady != nullptr;
    inventory.readerStopEvent = c.readerStop != nullptr;
    inventory.library = c.library != nullptr;
    inventory.handler = static_cast<bool>(c.handler);
    inventory.readerRunning = c.readerRunning.load();
    inventory.readerResult = c.readerResult.load();
    return inventory;
}

}  // namespace driverlink
