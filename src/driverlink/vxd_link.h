#pragma once
// The 9x form of the link: device "\\\\.\\NXB.VXD", the core's result word in the reply, the
// failures of opening in error boxes, and a device that can be found unavailable.
#include <atomic>

#include "driverlink/device_link.h"
#include "driverlink/request_block.h"

namespace driverlink {

class VxdLink final : public DeviceLink {
  public:
    explicit VxdLink(ConnectionPlatform platform = DefaultConnectionPlatform());
    ~VxdLink() override;

    int Open(TraceBlockHandler handler) override;
    int Close() override;

    int CheckVersion() override;
    LinkResult RegisterMonitor(const MonitorRegistration& registration) override;
    int UnregisterMonitor() override;
    int TakeTraceBuffer() override;
    int ReleaseTraceBuffer() override;

    int GetListOfAllClientDriver(uint32_t capacity, ClientDriverRecord* records,
                                 uint32_t* count) override;
    int GetListOfCategories(uint32_t driverId, uint32_t* count, CategoryRecord* records) override;
    int GetListOfActions(uint32_t driverId, uint32_t capacity, ActionRecord* records,
                         uint32_t* count) override;

    int SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state) override;
    int SetCategoryMask(uint32_t driverId, uint32_t mask) override;
    int ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1,
                      uint32_t parameter2, uint32_t parameter3) override;
    int SwitchGlobalDebug(uint32_t state) override;
    int SwitchDriverDebug(uint32_t driverId, uint32_t state) override;
    int SetGlobalLevel(uint32_t level) override;
    int SetDriverLevel(uint32_t driverId, uint32_t level) override;
    int SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level) override;

    // False once the device could not be opened: the compact requests, the lists and
    // unregistering then return 2 without contacting the core.
    bool Available() const { return available_.load(); }

  private:
    int Abandon(const LinkResult& failure);
    int OpenDevice();
    // Unregisters with the reply storage the caller has already made sure of.
    int UnregisterInto(const RequestBlock& reply);

    std::atomic<bool> available_{true};
};

}  // namespace driverlink
