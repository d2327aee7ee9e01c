#pragma once
// What the two forms of the link share: the platform they run on, the channel their requests
// go through (device, reporter, request blocks) and the connection's pieces.
#include <memory>

#include "driverlink/connection.h"
#include "driverlink/driver_link.h"
#include "driverlink/request_issue.h"

namespace driverlink {

class DeviceLink : public DriverLink {
  public:
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    ConnectionInventory Inspect() const override;
    void UseReporter(LinkReporter* reporter) override { channel_.Failures().Use(reporter); }
    void SetQuietOnThisThread(bool quiet) override {
        channel_.Failures().SetQuietOnThisThread(quiet);
    }

    // The device the requests go to: Open installs the one it opens; tests install a fake one.
    // A failing request closes it, and every later request fails.
    void InstallDevice(std::shared_ptr<platform::Device> device) {
        channel_.Slot().Install(std::move(device));
    }
    std::shared_ptr<platform::Device> CurrentDevice() const { return channel_.Slot().Current(); }

  protected:
    DeviceLink(LinkForm form, ConnectionPlatform platform);
    // The forms stop the reader in their own destructors, before the link it uses goes.
    ~DeviceLink() override = default;

    const ConnectionPlatform platform_;
    RequestChannel channel_;
    Connection connection_;
};

}  // namespace driverlink
