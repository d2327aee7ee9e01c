// The device transport on UNIX stream sockets in the NXB directory: one connection is one
// device handle, one device-control call is one request frame and one reply frame.
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/brief_spin.h"
#include "base/device_frame.h"
#include "base/event.h"
#include "base/nxb_dir.h"
#include "base/shared_memory.h"
#include "base/socket_io.h"
#include "base/unix_socket.h"
#include "platform/device.h"

namespace platform {
namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";
// Looks at the socket for an answer before each look gives the processor away: about as long
// as the core takes to answer a take.
constexpr int kLooksBeforeYielding = 8;

ControlReply Failure(uint32_t error) {
    return {false, error, 0};
}

class SocketDevice : public Device {
  public:
    SocketDevice(int fd, uint32_t registerCode) : fd_(fd), registerCode_(registerCode) {}
    ~SocketDevice() override { close(fd_); }

    ControlReply Control(const ControlCall& call) override {
        std::lock_guard lock(callMutex_);
        if (closed_.load()) return Failure(kErrorInvalidHandle);
        if (call.inBytes > nxb::wire::kMaxRequestInBytes) return Failure(kErrorInvalidParameter);
        std::vector<int> descriptors;
        if (call.code == registerCode_ && !FindRegistrationDescriptors(call, &descriptors))
            return Failure(kErrorInvalidParameter);
        ControlReply reply;
        if (!SendRequest(call, descriptors) || !ReceiveReply(call, &reply)) {
            Shutdown();  // the stream is out of step or gone: the handle is useless now
            return Failure(kErrorInvalidHandle);
        }
        return reply;
    }

    // Ends the connection at once, also for a call in flight on another thread; the
    // descriptor itself is closed when the last user lets go of the device.
    void Close() override { Shutdown(); }

  private:
    void Shutdown() {
        if (!closed_.exchange(true)) shutdown(fd_, SHUT_RDWR);
    }

    // RegisterMonitor carries the mapping that holds the record's address and the event the
    // record names, as the kernel resolves both on the original platform.
    static bool FindRegistrationDescriptors(const ControlCall& call, std::vector<int>* fds) {
        nxb::wire::MonitorRegistration record;
        if (call.in == nullptr || call.inBytes < sizeof record) return false;
        std::memcpy(&record, call.in, sizeof record);
        const int mapping = SharedMemory::FindDescriptor(record.bufferAddress);
        const int event = Event::FindDescriptor(record.event);
        if (mapping < 0 || event < 0) return false;
        *fds = {mapping, event};
        return true;
    }

    bool SendRequest(const ControlCall& call, const std::vector<int>& fds) {
        const uint32_t inBytes = call.in != nullptr ? call.inBytes : 0;
        std::vector<uint8_t> frame(kRequestHeaderBytes + inBytes);
        RequestHeader{call.code, call.inLength, inBytes, call.outLength}.Encode(frame.data());
        if (inBytes > 0) std::memcpy(frame.data() + kRequestHeaderBytes, call.in, inBytes);
        return SendWithDescriptors(fd_, frame.data(), frame.size(), fds.data(), fds.size());
    }

    bool ReceiveReply(const ControlCall& call, ControlReply* reply) {
        uint8_t header[kReplyHeaderBytes];
        const size_t early = ReceiveEarlyHeader(header);
        if (early < sizeof header && !RecvAll(fd_, header + early, sizeof header - early))
            return false;
        const ReplyHeader decoded = ReplyHeader::Decode(header);
        if (decoded.ok > 1 || decoded.returned > call.outLength) return false;
        if (!ReceiveOutput(call, decoded.returned)) return false;
        *reply = {decoded.ok == 1, decoded.ok == 1 ? 0 : decoded.error, decoded.returned};
        return true;
    }

    // The core answers within microseconds; a thread that slept for the answer would cost the
    // trace hand-over more than the answer itself. Each look reads what has come of the header,
    // so that the answer costs no further call once it is there. The first looks follow each
    // other at once, as the answer is due; later ones give the processor away, in case the core
    // waits for it on this one. Returns the header bytes read, which the caller completes.
    size_t ReceiveEarlyHeader(uint8_t (&header)[kReplyHeaderBytes]) {
        size_t got = 0;
        int looks = 0;
        SpinBriefly([&] {
            const ssize_t n = recv(fd_, header + got, sizeof header - got, MSG_DONTWAIT);
            if (n > 0) got += size_t(n);
            // The end of the stream or an error: the blocking read that follows reports it.
            if (got == sizeof header || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
            if (++looks > kLooksBeforeYielding) sched_yield();
            return false;
        });
        return got;
    }

    bool ReceiveOutput(const ControlCall& call, uint32_t returned) {
        if (returned == 0) return true;
        if (call.out != nullptr) return RecvAll(fd_, call.out, returned);
        std::vector<uint8_t> discarded(returned);
        return RecvAll(fd_, discarded.data(), returned);
    }

    const int fd_;
    const uint32_t registerCode_;
    std::mutex callMutex_;  // one request at a time per handle
    std::atomic<bool> closed_{false};
};

// The socket name behind "\\\\.\\NAME": a plain file name, never a path.
bool SocketNameFor(const std::string& deviceName, std::string* socketName) {
    const std::string prefix = kDevicePrefix;
    if (deviceName.rfind(prefix, 0) != 0) return false;
    std::string name = deviceName.substr(prefix.size());
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return false;
    *socketName = name;
    return true;
}

uint32_t ErrorForErrno(int error) {
    return error == EACCES || error == EPERM ? kErrorAccessDenied : kErrorFileNotFound;
}

// A core of another user is a permission error: only a core of this user (or root) may receive
// the trace buffer and the event.
uint32_t ErrorForFailedConnect(const ConnectedStream& connected) {
    switch (connected.failure) {
        case ConnectFailure::kNotConnected:
            return ErrorForErrno(connected.error);
        case ConnectFailure::kUntrustedPeer:
            return kErrorAccessDenied;
        default:
            return kErrorFileNotFound;
    }
}

}  // namespace

OpenedDevice OpenDevice(const std::string& name) {
    std::string socketName;
    if (!SocketNameFor(name, &socketName)) return {nullptr, kErrorFileNotFound};
    const std::string path = NxbDirectory() + "/" + socketName;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {nullptr, ErrorForErrno(errno)};
    if (!S_ISSOCK(st.st_mode)) return {nullptr, kErrorNotSupported};
    const ConnectedStream connected = ConnectTrustedStream(path);
    if (connected.fd < 0) return {nullptr, ErrorForFailedConnect(connected)};
    const uint32_t registerCode =
        socketName == kVxdSocketName ? kVxdRegisterMonitor : kNtRegisterMonitor;
    return {std::make_shared<SocketDevice>(connected.fd, registerCode)};
}

}  // namespace platform
