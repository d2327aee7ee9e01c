/*
 * Opens and closes the 9x form of the link. Open replaces any running connection, allocates the
 * trace buffer, finds OpenVxDHandle in KERNEL32, opens the device, checks the version, registers
 * the ready event and starts the reader. Each failure drops the trace buffer and returns its own
 * code. Close stops the reader before it unregisters and closes the device.
 */
#include "driverlink/vxd_link.h"

namespace driverlink {
namespace {

constexpr const char* kVxdDeviceName = "\\\\.\\NXB.VXD";

}  // namespace

VxdLink::VxdLink(ConnectionPlatform platform) : DeviceLink(LinkForm::kVxd, std::move(platform)) {}

// The reader calls back into this link, so it is stopped before the link goes away.
VxdLink::~VxdLink() {
    connection_.StopReader();
}

// Used once the device is open: it closes the device, shows the failure in a box, drops the buffer
// and returns the failure's code.
int VxdLink::Abandon(const LinkResult& failure) {
    channel_.Slot().CloseCurrent();
    channel_.Failures().Box(failure.Text());
    connection_.DropTraceBuffer();
    return failure.Code();
}

int VxdLink::OpenDevice() {
    const platform::OpenedDevice opened = platform_.openDevice(kVxdDeviceName);
    if (opened.device) {
        InstallDevice(opened.device);
        return kResultOk;
    }
    available_ = false;
    // Only a not-supported error gets a box; any other open failure returns kResultOpenFailed
    // without one.
    if (opened.error == platform::kErrorNotSupported)
        channel_.Failures().Box("Unable to open VxD, \n device does not support DeviceIOCTL\n");
    connection_.DropTraceBuffer();
    return kResultOpenFailed;
}

int VxdLink::Open(TraceBlockHandler handler) {
    // Stopping the old reader first keeps two readers from taking halves of the same buffer.
    connection_.StopReader();  // a connection still open is replaced, never left running
    connection_.ForgetPrevious();
    if (!connection_.AllocateTraceBuffer()) return kResultFailed;
    connection_.SetHandler(std::move(handler));
    if (!connection_.LoadLibrary("KERNEL32")) {
        channel_.Failures().Box("Loading Library failed.");
        connection_.DropTraceBuffer();
        return kResultFailed;
    }
    auto openVxDHandle = reinterpret_cast<platform::OpenVxDHandleFunction>(
        connection_.FindFunction("OpenVxDHandle"));
    if (openVxDHandle == nullptr) {
        channel_.Failures().Box("Open Handle failed.");
        connection_.FreeLibrary();
        connection_.DropTraceBuffer();
        return kResultUnavailable;
    }
    connection_.CreateEvents(false);
    if (int opened = OpenDevice(); opened != kResultOk) return opened;
    if (CheckVersion() != kResultOk) {  // the device stays open
        channel_.Failures().Box("Wrong Driver Version");
        connection_.DropTraceBuffer();
        return kResultOpenFailed;
    }
    // OpenVxDHandle turns the ready event's handle into the form the 9x core can signal, and that
    // word goes into the registration.
    const uint32_t eventWord = openVxDHandle(connection_.TraceReady().Handle());
    LinkResult registered = RegisterMonitor(connection_.RegistrationFor(eventWord));
    if (registered.Failed()) return Abandon(registered);
    if (!connection_.StartReader(*this, VxdTraceReader, &connection_.TraceReady()))
        return Abandon(LinkResult::Failure(kResultFailed, "Error creating thread."));
    return kResultOk;
}

int VxdLink::Close() {
    // Once the reader has stopped, no TakeTraceBuffer or ReleaseTraceBuffer can run while the link
    // unregisters.
    connection_.StopReader();
    if (!Available()) {
        connection_.DropTraceBuffer();
        return kResultUnavailable;
    }
    const RequestBlock reply(channel_.AllocateBlock(), 4);
    if (!reply.Valid()) {  // nothing is sent: the device stays as it was
        connection_.DropTraceBuffer();
        return kResultFailed;
    }
    const int result = UnregisterInto(reply);
    // A failed request has reported and closed the device; the TraceBuffer then stays.
    if (CurrentDevice() == nullptr) return kResultFailed;
    // Unregistering was answered, even if the core refused it beyond itself: the device is closed,
    // the buffer dropped, and the core's result returned.
    channel_.Slot().CloseCurrent();
    connection_.DropTraceBuffer();
    return result;
}

}  // namespace driverlink
