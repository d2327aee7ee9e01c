#pragma once
// Everything that passes between the monitor and the NXB core: control codes, records and
// the request functions. Each request returns 0 on success, the 9x driver's own result
// word, 2 (9x device unavailable), 12 (request failed: the device handle is then closed)
// or 16 (PlatformMode neither 1 nor 2).
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/device.h"
#include "wire/nxb_wire.h"

namespace driverlink {

// 2 = NT form (device "\\\\.\\NXB"), 1 = 9x form ("\\\\.\\NXB.VXD"); anything else: every
// request returns 16 without doing anything.
extern std::atomic<int> PlatformMode;
// 9x form: 0 once the device could not be opened; the 9x list, switch, action and
// unregister requests then return 2 without contacting the core.
extern std::atomic<int> DriverAvailable;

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

// The connection's device handle. OpenDriverConnection installs the opened device; tests
// install a fake one. A failing request closes it, and every later request fails.
void InstallDevice(std::shared_ptr<platform::Device> device);

// List requests. `count` reports the core's count on a count-only call (capacity 0) and
// otherwise the number of records really copied, which never exceeds the capacity (32 for
// categories) nor what the reply's returned bytes hold.
int GetListOfAllClientDriver(uint32_t capacity, ClientDriverRecord* records, uint32_t* count);
int GetListOfCategories(uint32_t driverId, uint32_t* count, CategoryRecord* records);
int GetListOfActions(uint32_t driverId, uint32_t capacity, ActionRecord* records, uint32_t* count);

int SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state);
int SetCategoryMask(uint32_t driverId, uint32_t mask);
int ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1, uint32_t parameter2,
                  uint32_t parameter3);
int SwitchGlobalDebug(uint32_t state);
int SwitchDriverDebug(uint32_t driverId, uint32_t state);
int SetGlobalLevel(uint32_t level);
int SetDriverLevel(uint32_t driverId, uint32_t level);
int SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level);

}  // namespace driverlink
