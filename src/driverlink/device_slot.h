#pragma once
// A link's one device handle. Requests take a reference for the length of their call, so a
// close by the other thread never pulls the device out from under a call in flight: that call
// fails cleanly and every later one finds no device.
#include <memory>
#include <mutex>

#include "platform/device.h"

namespace driverlink {

class DeviceSlot {
  public:
    void Install(std::shared_ptr<platform::Device> device);
    std::shared_ptr<platform::Device> Current() const;
    // Empties the slot when it still holds `used` (a newer device stays) and closes `used`.
    void Close(const std::shared_ptr<platform::Device>& used);
    // Closes whatever device the slot holds.
    void CloseCurrent() { Close(Current()); }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::Device> device_;
};

}  // namespace driverlink
