#include "driverlink/device_slot.h"

#include <mutex>

#include "driverlink/protocol.h"

namespace driverlink {
namespace {

// Process-wide with the one connection whose device they hold.
std::mutex& SlotMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<platform::Device>& Slot() {
    static std::shared_ptr<platform::Device> device;
    return device;
}

}  // namespace

void InstallDevice(std::shared_ptr<platform::Device> device) {
    std::lock_guard lock(SlotMutex());
    Slot() = std::move(device);
}

std::shared_ptr<platform::Device> CurrentDevice() {
    std::lock_guard lock(SlotMutex());
    return Slot();
}

void CloseDevice(const std::shared_ptr<platform::Device>& used) {
    if (!used) return;
    {
        std::lock_guard lock(SlotMutex());
        if (Slot() == used) Slot().reset();
    }
    used->Close();
}

void CloseCurrentDevice() {
    CloseDevice(CurrentDevice());
}

}  // namespace driverlink
