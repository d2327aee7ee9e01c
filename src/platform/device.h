#pragma once
// The device transport: a handle on the NXB core's device, one device-control call at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "wire/nxb_wire.h"

namespace platform {

// Windows error numbers the transport reports: the core's, and its own.
using nxb::wire::kErrorInvalidFunction;
using nxb::wire::kErrorInvalidParameter;
using nxb::wire::kErrorRemoteFailed;
inline constexpr uint32_t kErrorFileNotFound = 2;   // no socket, or connection refused
inline constexpr uint32_t kErrorAccessDenied = 5;   // permission
inline constexpr uint32_t kErrorInvalidHandle = 6;  // closed handle, or no reply came
inline constexpr uint32_t kErrorNotSupported = 50;  // the name is not a socket

// One device-control call as the caller issues it. inLength is the length word the caller
// passes; inBytes is the size of the input buffer that really travels (the 9x form passes a
// length of 4 for a longer record that lies whole in the buffer). A null pointer travels as
// no bytes with its length still passed.
struct ControlCall {
    uint32_t code = 0;
    const void* in = nullptr;
    uint32_t inLength = 0;
    uint32_t inBytes = 0;
    void* out = nullptr;
    uint32_t outLength = 0;
};

struct ControlReply {
    bool ok = false;
    uint32_t error = 0;     // Windows error number when !ok
    uint32_t returned = 0;  // bytes written to out, at most outLength
};

// A device handle. Safe to call from two threads at once (calls are serialised per handle).
// After Close every call fails at once with kErrorInvalidHandle.
class Device {
  public:
    virtual ~Device() = default;
    virtual ControlReply Control(const ControlCall& call) = 0;
    virtual void Close() = 0;
};

// What opening the device came to: the device, or null with the Windows error number that says
// why (2, 5 or 50).
struct OpenedDevice {
    std::shared_ptr<Device> device;
    uint32_t error = 0;
};

// Opens "\\\\.\\NXB" or "\\\\.\\NXB.VXD" (the sockets NXB and NXB.VXD in the NXB directory).
OpenedDevice OpenDevice(const std::string& name);

}  // namespace platform
