#pragma once
// The requests of the device sockets, in both forms: the NT form ("NXB") and the 9x form
// ("NXB.VXD"). Each request is answered with success or a Windows error number and the reply
// bytes, never more than the caller's output length.
#include <cstdint>
#include <vector>

#include "base/device_frame.h"
#include "core/half_writer.h"
#include "core/module_table.h"
#include "wire/nxb_wire.h"

namespace nxb {

enum class DeviceForm { Nt, Vxd };

struct DeviceReply {
    bool ok = true;
    uint32_t error = 0;
    std::vector<uint8_t> data;
    // The request switched every module: a machine of the fleet that refuses its part leaves
    // the rest of it standing.
    bool everyModule = false;
};

class DeviceRequests {
  public:
    DeviceRequests(ModuleTable& modules, HalfWriter& delivery)
        : modules_(modules), delivery_(delivery) {}

    // descriptors: those that came with the request; the ones kept are taken out of it, the
    // caller closes the rest.
    DeviceReply Handle(uint64_t connection, DeviceForm form, const platform::RequestHeader& header,
                       const uint8_t* input, std::vector<int>* descriptors);
    // The connection is gone: a monitor registered on it is unregistered.
    void ConnectionClosed(uint64_t connection);

    bool MonitorRegistered() const { return monitor_ != 0; }
    uint64_t MonitorConnection() const { return monitor_; }

  private:
    struct Request;
    using Handler = DeviceReply (DeviceRequests::*)(const Request& r);
    static Handler HandlerOf(DeviceForm form, uint32_t code);
    DeviceReply CheckVersion(const Request& r);
    DeviceReply RegisterMonitor(const Request& r);
    DeviceReply ListDrivers(const Request& r);
    DeviceReply ListCategories(const Request& r);
    DeviceReply ListActions(const Request& r);
    DeviceReply SwitchCategory(const Request& r);
    DeviceReply SetCategoryMask(const Request& r);
    DeviceReply ExecuteAction(const Request& r);
    DeviceReply UnregisterMonitor(const Request& r);
    DeviceReply TakeTraceBuffer(const Request& r);
    DeviceReply ReleaseTraceBuffer(const Request& r);
    DeviceReply SwitchGlobalDebug(const Request& r);
    DeviceReply SwitchDriverDebug(const Request& r);
    DeviceReply SetGlobalLevel(const Request& r);
    DeviceReply SetDriverLevel(const Request& r);
    DeviceReply SetCategoryLevel(const Request& r);

    ModuleTable& modules_;
    HalfWriter& delivery_;
    uint64_t monitor_ = 0;  // the connection that registered the monitor, 0 for none
};

}  // namespace nxb
