#pragma once
// Shared set-up of the driver link tests: a scripted device in the connection's slot, the
// process-wide words restored afterwards, and the two standard streams captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driverlink/device_slot.h"
#include "driverlink/protocol.h"
#include "driverlink/request_block.h"
#include "fake_device.h"

namespace linktest {

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = std::make_shared<testsupport::FakeDevice>();
        driverlink::InstallDevice(device);
    }
    void TearDown() override {
        driverlink::InstallDevice(nullptr);
        driverlink::PlatformMode = 2;
        driverlink::DriverAvailable = 1;
        driverlink::SetBlockAllocatorForTesting(nullptr);
    }

    std::shared_ptr<testsupport::FakeDevice> device;
};

struct Streams {
    std::string out;
    std::string err;
};

// Runs f with standard output and standard error captured.
template <class F>
Streams Capture(F&& f) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    Streams s;
    s.out = ::testing::internal::GetCapturedStdout();
    s.err = ::testing::internal::GetCapturedStderr();
    return s;
}

}  // namespace linktest
