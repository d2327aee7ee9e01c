#pragma once
// Shared set-up of the driver link tests: a scripted device in the connection's slot, the
// process-wide words restored afterwards, and the two standard streams captured.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driverlink/device_slot.h"
#include "driverlink/protocol.h"
#include "driverlink/request_block.h"
#include "fake_device.h"
#include "platform/message_loop.h"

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

struct PostedMessage {
    platform::MessageReceiver* target;
    uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
};

// A loop that only records what is posted; the test decides when (and whether) a posted
// message is handled.
class RecordingLoop : public platform::MessageLoop {
  public:
    void Post(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam,
              platform::LParam lParam) override {
        std::lock_guard lock(mutex_);
        posted_.push_back({target, message, wParam, lParam});
        changed_.notify_all();
    }
    intptr_t Send(platform::MessageReceiver* target, uint32_t message, platform::WParam wParam,
                  platform::LParam lParam) override {
        return target->HandleMessage(message, wParam, lParam);
    }
    std::vector<PostedMessage> Posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    // Waits (at most a generous while, so that a fault fails instead of hanging) until n
    // messages have been posted.
    bool WaitForPosted(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return posted_.size() >= n; });
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PostedMessage> posted_;
};

// A view that records every message it handles, with the thread it ran on.
class RecordingView : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t message, platform::WParam wParam,
                           platform::LParam lParam) override {
        std::lock_guard lock(mutex_);
        handled_.push_back({this, message, wParam, lParam});
        threads_.push_back(std::this_thread::get_id());
        return 0;
    }
    std::vector<PostedMessage> Handled() const {
        std::lock_guard lock(mutex_);
        return handled_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<PostedMessage> handled_;
    std::vector<std::thread::id> threads_;
};

// Something to stand in for the main frame.
class IdleFrame : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t, platform::WParam, platform::LParam) override { return 0; }
};

}  // namespace linktest
