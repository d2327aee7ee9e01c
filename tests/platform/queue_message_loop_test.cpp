// The plain-queue loop: posted calls in order, sends handled on the loop's thread before
// they return, and nobody left waiting when the loop goes away.
#include "platform/queue_message_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Collects each call's message and the thread it ran on under one mutex, since a send from another
// thread makes the loop thread record while the test thread reads; with a loop given, message 1
// also posts a follow-up 99.
class Recorder {
  public:
    explicit Recorder(platform::QueueMessageLoop* loop = nullptr) : loop_(loop) {}
    // The call that records `message` with the thread it ran on.
    platform::MessageLoop::Call Call(uint32_t message) {
        // The call holds a raw `this`, so the Recorder must outlive every call still queued; tests
        // that destroy the loop declare the receiver first for that reason.
        return [this, message] { Record(message); };
    }
    void Record(uint32_t message) {
        {
            // The lock is dropped before the follow-up is posted, so Post never runs while this
            // mutex is held.
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
            threads_.push_back(std::this_thread::get_id());
        }
        // Call 1 posts a follow-up while it runs.
        if (message == 1 && loop_ != nullptr) loop_->Post(Call(99));
    }
    std::vector<uint32_t> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    platform::QueueMessageLoop* loop_;
    std::mutex mutex_;
    std::vector<uint32_t> messages_;
    std::vector<std::thread::id> threads_;
};

// Call 1 posts 99 while it runs, so one RunPending runs three calls, 1, 2 then 99: the follow-up
// goes behind calls already queued and still counts in the same pass, leaving nothing for the
// second pass.
TEST(QueueMessageLoop, PostedCallsRunInOrderAfterTheirPosterAlsoWhenPostedWhileRunning) {
    platform::QueueMessageLoop loop;
    Recorder receiver(&loop);
    loop.Post(receiver.Call(1));
    loop.Post(receiver.Call(2));
    EXPECT_TRUE(receiver.Messages().empty()) << "posting never handles at once";
    EXPECT_EQ(loop.RunPending(), 3u);
    EXPECT_EQ(receiver.Messages(), (std::vector<uint32_t>{1, 2, 99}));
    EXPECT_EQ(loop.RunPending(), 0u);
}

// The test thread made the loop, so Send from it runs 7 at once, ahead of the 2 posted earlier,
// which runs only when the queue is run.
TEST(QueueMessageLoop, SendOnTheLoopThreadRunsAtOnceAheadOfPostedOnes) {
    platform::QueueMessageLoop loop;
    Recorder receiver;
    loop.Post(receiver.Call(2));
    loop.Send(receiver.Call(7));
    EXPECT_EQ(receiver.Messages(), std::vector<uint32_t>{7});
    loop.RunPending();
    EXPECT_EQ(receiver.Messages(), (std::vector<uint32_t>{7, 2}));
}

TEST(QueueMessageLoop, SendFromAnotherThreadWaitsForTheLoopThread) {
    platform::QueueMessageLoop loop;
    Recorder receiver;
    // The sender blocks on another thread while the test thread, the loop's own, pumps WaitAndRun
    // in 10 ms slices until the send returns.
    auto sender = std::async(std::launch::async, [&] { loop.Send(receiver.Call(5)); });
    while (sender.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        loop.WaitAndRun(std::chrono::milliseconds(10));
    sender.get();
    ASSERT_EQ(receiver.Threads().size(), 1u);
    EXPECT_EQ(receiver.Threads()[0], std::this_thread::get_id());
}

TEST(QueueMessageLoop, DestroyingTheLoopReleasesAWaitingSender) {
    Recorder receiver;
    auto loop = std::make_unique<platform::QueueMessageLoop>();
    auto sender = std::async(std::launch::async, [&] { loop->Send(receiver.Call(5)); });
    while (!loop->HasPending()) std::this_thread::yield();
    loop.reset();  // the send is queued and never run
    // A bounded wait turns a sender left blocked for good into a failure instead of a hung test.
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(receiver.Messages().empty());
}

TEST(QueueMessageLoop, QuitFromAnotherThreadEndsRun) {
    platform::QueueMessageLoop loop;
    Recorder receiver;
    loop.Post(receiver.Call(3));
    std::thread quitter([&] { loop.Quit(); });
    loop.Run();  // returns, or the test hangs
    quitter.join();
    // Call 3 may or may not run before the quit lands, so at most one message is expected.
    EXPECT_LE(receiver.Messages().size(), 1u);
}

}  // namespace
