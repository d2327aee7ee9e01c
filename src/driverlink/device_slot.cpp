/*
 * Guards the link's single device with a mutex. Close compares before clearing, so a newer device
 * installed meanwhile stays in place.
 */
#include "driverlink/device_slot.h"

namespace driverlink {

void DeviceSlot::Install(std::shared_ptr<platform::Device> device) {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

std::shared_ptr<platform::Device> DeviceSlot::Current() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void DeviceSlot::Close(const std::shared_ptr<platform::Device>& used) {
    if (!used) return;
    {
        std::lock_guard lock(mutex_);
        if (device_ == used) device_.reset();
    }
    // The close runs outside the lock, so it never holds up Install or Current.
    used->Close();
}

}  // namespace driverlink
