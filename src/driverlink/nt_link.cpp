/*
 * Opens and closes the NT form of the link. Open replaces any running connection, allocates the
 * trace buffer, opens the device, checks the version, registers with the trace-ready event's
 * handle and starts the reader. A failure at any step after the buffer is allocated drops it
 * again. Once the device is installed, a failure also leaves the device closed. Close stops the
 * reader first, then unregisters and closes the device.
 */
#include "driverlink/nt_link.h"

namespace driverlink {
namespace {

constexpr const char* kNtDeviceName = "\\\\.\\NXB";

}  // namespace

NtLink::NtLink(ConnectionPlatform platform) : DeviceLink(LinkForm::kNt, std::move(platform)) {}

NtLink::~NtLink() {
    connection_.StopReader();
}

// This is the shared failure path once the device is installed and the version accepted. It prints
// the failure's text as one line, closes the device, frees the buffer and returns the failure's
// code, which is 12 for both uses in Open.
int NtLink::Abandon(const LinkResult& failure) {
    channel_.Failures().Line(failure.Text());
    channel_.Slot().CloseCurrent();
    connection_.DropTraceBuffer();
    return failure.Code();
}

int NtLink::Open(TraceBlockHandler handler) {
    connection_.StopReader();  // a connection still open is replaced, never left running
    connection_.ForgetPrevious();
    connection_.SetHandler(std::move(handler));
    if (!connection_.AllocateTraceBuffer()) return kResultFailed;
    const platform::OpenedDevice opened = platform_.openDevice(kNtDeviceName);
    // With no device there is nothing to close yet: the path prints, frees the buffer and returns
    // 2.
    if (!opened.device) {
        channel_.Failures().Line("Invalid handle value\n");
        connection_.DropTraceBuffer();
        return kResultUnavailable;
    }
    InstallDevice(opened.device);
    connection_.CreateEvents(true);
    if (CheckVersion() != kResultOk) {  // it has reported and closed the device
        connection_.DropTraceBuffer();
        return kResultFailed;
    }
    LinkResult registered =
        RegisterMonitor(connection_.RegistrationFor(connection_.TraceReady().Handle()));
    if (registered.Failed()) return Abandon(registered);
    // The reader starts only after registration has succeeded. If its thread cannot be made,
    // Abandon closes the device without an unregister request.
    if (!connection_.StartReader(*this, NtTraceReader, connection_.ReaderStop()))
        return Abandon(LinkResult::Failure(kResultFailed, "Error by creating thread\n"));
    return kResultOk;
}

int NtLink::Close() {
    connection_.StopReader();
    const int result = UnregisterMonitor();  // on failure it has reported and closed the device
    channel_.Slot().CloseCurrent();
    return result;
}

}  // namespace driverlink
