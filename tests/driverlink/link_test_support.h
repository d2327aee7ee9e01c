#pragma once
// Shared set-up of the driver link tests: a link of either form with a scripted device in its
// slot, the two standard streams captured, and the pieces a trace block travels through.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/link_failure_printer.h"
#include "driverlink/device_link.h"
#include "driverlink/driver_link.h"
#include "driverlink/trace_block_courier.h"
#include "driverlink/trace_reader.h"
#include "fake_device.h"
#include "platform/message_loop.h"

namespace linktest {

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device = std::make_shared<testsupport::FakeDevice>();
        UseForm(2);
    }
    void TearDown() override {
        printing.reset();
        link.reset();
    }

    // A new link of the platform mode on `platform`, with the scripted device in its slot
    // (when the form has one) and the monitors' printer telling its failures.
    void UseForm(int mode, driverlink::ConnectionPlatform platform =
                               driverlink::DefaultConnectionPlatform()) {
        printing.reset();
        link = driverlink::MakeDriverLink(mode, std::move(platform));
        if (driverlink::DeviceLink* withDevice = WithDevice()) withDevice->InstallDevice(device);
        printing = std::make_unique<app::LinkFailurePrinting>(*link);
    }
    // The link as one of the two forms; null for a mode with neither.
    driverlink::DeviceLink* WithDevice() const {
        return dynamic_cast<driverlink::DeviceLink*>(link.get());
    }
    std::shared_ptr<platform::Device> CurrentDevice() const {
        return WithDevice() != nullptr ? WithDevice()->CurrentDevice() : nullptr;
    }

    // The control codes of the calls that reached the device, in order.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const auto& c : device->Calls()) codes.push_back(c.code);
        return codes;
    }

    std::shared_ptr<testsupport::FakeDevice> device;
    std::unique_ptr<driverlink::DriverLink> link;
    std::unique_ptr<app::LinkFailurePrinting> printing;  // what the monitors print of failures
};

// The standard platform, except that no request block can be had.
inline driverlink::ConnectionPlatform WithoutRequestBlocks() {
    driverlink::ConnectionPlatform platform = driverlink::DefaultConnectionPlatform();
    platform.allocateBlock = [](size_t) -> void* { return nullptr; };
    return platform;
}

// Scripted replies of a call that succeeds, or fails with error 1, carrying `output`.
inline testsupport::ScriptedReply Ok(std::vector<uint8_t> output = {}) {
    return {true, 0, std::move(output), -1};
}
inline testsupport::ScriptedReply Fail(std::vector<uint8_t> output = {}) {
    return {false, 1, std::move(output), -1};
}

// The line a failed request prints.
inline const std::string kFailed = "DeviceIOControl failed\n";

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

// A loop that only records what is posted; the test decides when (and whether) a posted
// call runs.
class RecordingLoop : public platform::MessageLoop {
  public:
    void Post(Call call) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(call));
        changed_.notify_all();
    }
    void Send(Call call) override { call(); }
    size_t PostedCount() const {
        std::lock_guard lock(mutex_);
        return posted_.size();
    }
    // Runs the call posted as the index-th, as the loop's thread would.
    void HandlePosted(size_t index) const {
        Call call;
        {
            std::lock_guard lock(mutex_);
            call = posted_.at(index);
        }
        call();
    }
    // Waits (at most a generous while, so that a fault fails instead of hanging) until n
    // calls have been posted.
    bool WaitForPosted(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return posted_.size() >= n; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> posted_;
};

// A view that records every block it takes, with the thread it ran on.
class RecordingView : public driverlink::TraceBlockTarget {
  public:
    void TakeTraceBlock(char* block) override {
        std::lock_guard lock(mutex_);
        blocks_.push_back(block);
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<char*> Blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<char*> blocks_;
    std::vector<std::thread::id> threads_;
};

// A courier to the view, released and with the view ready unless told otherwise.
struct OpenCourier {
    OpenCourier(platform::MessageLoop& loop, driverlink::TraceBlockTarget& view, int ready = 1)
        : courier(loop, view) {
        courier.Release();
        courier.ViewReady() = ready;
    }
    driverlink::TraceBlockHandler Handler() {
        return [this](char* block) { courier.Deliver(block); };
    }
    driverlink::TraceBlockCourier courier;
};

}  // namespace linktest
