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
#include "platform/application.h"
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

    // The control codes of the calls that reached the device, in order.
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const auto& c : device->Calls()) codes.push_back(c.code);
        return codes;
    }

    std::shared_ptr<testsupport::FakeDevice> device;
};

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
    // Handles the message posted as the index-th, as the loop's thread would.
    void HandlePosted(size_t index) const {
        const PostedMessage posted = Posted().at(index);
        posted.target->HandleMessage(posted.message, posted.wParam, posted.lParam);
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

// Puts the pieces a trace block travels through in place; null leaves a piece missing.
inline void InstallInApplication(platform::MessageLoop* loop, platform::MessageReceiver* mainFrame,
                                 platform::MessageReceiver* view) {
    auto& app = platform::Application::Instance();
    app.SetLoop(loop);
    app.SetMainFrame(mainFrame);
    app.SetActiveView(view);
}
inline void ClearApplication() {
    InstallInApplication(nullptr, nullptr, nullptr);
}

// Something to stand in for the main frame.
class IdleFrame : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t, platform::WParam, platform::LParam) override { return 0; }
};

}  // namespace linktest
