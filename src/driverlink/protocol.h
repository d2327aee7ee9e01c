#pragma once
// What passes between the monitor and the NXB core: the request results and the records.
// Each request returns 0 on success, the 9x driver's own result word, 2 (9x device
// unavailable), 12 (request failed: the device handle is then closed) or 16 (a platform
// mode with neither form).
#include <cstdint>

#include "wire/nxb_wire.h"

namespace driverlink {

inline constexpr int kResultOk = 0;
inline constexpr int kResultUnavailable = 2;
inline constexpr int kResultFailed = 12;
inline constexpr int kResultOpenFailed = 14;
inline constexpr int kResultBadPlatform = 16;

using nxb::wire::kMaxCategories;
inline constexpr uint32_t kTraceBufferSize = nxb::wire::kTraceBufferBytes;

// The records of the device requests (wire/nxb_wire.h).
using nxb::wire::ActionRecord;
using nxb::wire::CategoryRecord;
using nxb::wire::ClientDriverRecord;
using nxb::wire::MonitorRegistration;

}  // namespace driverlink
