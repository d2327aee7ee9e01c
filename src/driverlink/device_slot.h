#pragma once
// The connection's one device handle. Requests take a reference for the length of their
// call, so a close by the other thread never pulls the device out from under a call in
// flight: that call fails cleanly and every later one finds no device.
#include <memory>

#include "platform/device.h"

namespace driverlink {

std::shared_ptr<platform::Device> CurrentDevice();
// Empties the slot when it still holds `used` (a newer device stays) and closes `used`.
void CloseDevice(const std::shared_ptr<platform::Device>& used);
// Closes whatever device the slot holds.
void CloseCurrentDevice();

}  // namespace driverlink
