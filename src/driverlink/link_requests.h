#pragma once
// The requests of the connection itself and of its reader thread. Results as in protocol.h.
#include <cstdint>

#include "driverlink/protocol.h"

namespace driverlink {

// NT: 0 when the core accepts interface version 3; otherwise prints the incompatibility
// lines, closes the device and returns 12. 9x: the core's first reply word (0 = compatible),
// or 12 when the call fails (nothing printed, device left open).
int CheckVersion();

enum class RegistrationResult {
    kRegistered,
    kRefused,        // another monitor is registered (NT) / the core's result word was not 0 (9x)
    kRequestFailed,  // the call failed; the caller reports it and closes the device in its order
};
RegistrationResult RegisterMonitor(const MonitorRegistration& registration);

// NT: 0 or 12. 9x: the core's result word, 2 while the device is unavailable, 12 when the
// call failed or its reply storage could not be had (then *storageMissing is set and the
// device is untouched).
int UnregisterMonitor(bool* storageMissing = nullptr);

// 0, or 12 after a failed call (line printed, device closed) or, on 9x, missing reply storage.
int TakeTraceBuffer();
// 9x only (the NT form has no such request and returns 16): 0, or 12 after a failed call.
int ReleaseTraceBuffer();

}  // namespace driverlink
