/*
 * Declares the NT form of the device link. It overrides the base link's requests, with Open and
 * Close building and ending the connection. Abandon is the one failure path Open takes after the
 * version check.
 */
#pragma once
// The NT form of the link: device "\\\\.\\NXB", replies checked by the call's own result, the
// failure lines on the reporter, a reader that stops on its own event.
#include "driverlink/device_link.h"

namespace driverlink {

class NtLink final : public DeviceLink {
  public:
    // Open gets its device through the platform given here, by default
    // DefaultConnectionPlatform().
    explicit NtLink(ConnectionPlatform platform = DefaultConnectionPlatform());
    ~NtLink() override;

    int Open(TraceBlockHandler handler) override;
    int Close() override;

    int CheckVersion() override;
    // RegisterMonitor returns its failure text instead of printing it, so Open can print it and
    // close the device in one place.
    LinkResult RegisterMonitor(const MonitorRegistration& registration) override;
    int UnregisterMonitor() override;
    int TakeTraceBuffer() override;
    int ReleaseTraceBuffer() override;

    // Capacity 0 asks only for the count. The category list always uses the full category capacity
    // and takes its count before the records.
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

  private:
    // Returns the failure's code after printing its text, closing the device and freeing the trace
    // buffer.
    int Abandon(const LinkResult& failure);
};

}  // namespace driverlink
