#pragma once
// What the tests of the core share: a core of their own and nxb-emit modules.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nxb_fixture.h"
#include "raw_device.h"

namespace nxbtest {

class CoreTest : public ::testing::Test {
  protected:
    CoreTest() = default;
    explicit CoreTest(const testsupport::NxbCoreOptions& options) : core_(options) {}

    void SetUp() override { ASSERT_TRUE(core_.Ok()) << core_.Error(); }

    std::unique_ptr<RawDevice> OpenNt() { return RawDevice::Open(core_.Path("NXB")); }
    std::unique_ptr<RawDevice> OpenVxd() { return RawDevice::Open(core_.Path("NXB.VXD")); }

    // Starts nxb-emit with these arguments after the program name.
    std::unique_ptr<testsupport::ChildProcess> Emit(std::vector<std::string> args) {
        args.insert(args.begin(), testsupport::kNxbEmitPath);
        return std::make_unique<testsupport::ChildProcess>(std::move(args));
    }

    // The driver ids the core lists now, in its order (NT form).
    std::vector<uint32_t> DriverIds(RawDevice& device) {
        std::vector<uint32_t> ids;
        const auto count = device.Call(nt::kListDrivers, Words({0}), 4);
        if (!count) return ids;
        const uint32_t n = WordAt(count->data, 0);
        const auto list = device.Call(nt::kListDrivers, Words({n}), 4 + 75 * n);
        for (uint32_t i = 0; list && i < n && 4 + 75 * (i + 1) <= list->data.size(); ++i)
            ids.push_back(WordAt(
                Bytes(list->data.begin() + 4 + 75 * i + 71, list->data.begin() + 4 + 75 * i + 75),
                0));
        return ids;
    }

    // Waits until the core lists count modules; their ids.
    std::vector<uint32_t> WaitForModules(RawDevice& device, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<uint32_t> ids;
        while ((ids = DriverIds(device)).size() != count &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ids;
    }

    testsupport::NxbCore core_;
};

// A core with a raw monitor registered on the NT device.
class MonitoredCoreTest : public CoreTest {
  protected:
    MonitoredCoreTest() = default;
    explicit MonitoredCoreTest(const testsupport::NxbCoreOptions& options) : CoreTest(options) {}

    void SetUp() override {
        CoreTest::SetUp();
        if (HasFatalFailure()) return;
        device_ = OpenNt();
        ASSERT_TRUE(device_);
        ASSERT_EQ(monitor_.Register(*device_, RawMonitor::Form::Nt)->data, Words({0}));
    }

    std::unique_ptr<RawDevice> device_;
    RawMonitor monitor_;
};

}  // namespace nxbtest
