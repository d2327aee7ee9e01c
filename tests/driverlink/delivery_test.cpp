// The trace block courier: the block reaches the view on the loop's thread and the reader
// waits for it; a view not ready when the loop comes to the block drops it; a hold releases a
// waiting reader for good; a loop that watched for a flood of blocks sleeps once they stop.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "driverlink/trace_block_courier.h"
#include "link_test_support.h"
#include "platform/queue_message_loop.h"

namespace {

using linktest::OpenCourier;
using linktest::RecordingLoop;
using linktest::RecordingView;

constexpr auto kPatience = std::chrono::seconds(20);  // only ever reached by a fault

class DeliveryTest : public ::testing::Test {
  protected:
    char block[8] = "A\0B\0\0";
};

// The view of a delivery: remembers whether it has finished, so the reader can check that
// the hand-over returned only afterwards.
class SlowView : public driverlink::TraceBlockTarget {
  public:
    void TakeTraceBlock(char* taken) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        block = taken;
        thread = std::this_thread::get_id();
        finished = true;
    }
    char* block = nullptr;
    std::thread::id thread;
    std::atomic<bool> finished{false};
};

TEST_F(DeliveryTest, TheViewTakesTheBlockOnTheLoopThreadBeforeTheHandOverReturns) {
    platform::QueueMessageLoop loop;
    SlowView view;
    OpenCourier open(loop, view);
    auto reader = std::async(std::launch::async, [&] {
        open.courier.Deliver(block);
        return view.finished.load();
    });
    while (reader.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        loop.WaitAndRun(std::chrono::milliseconds(10));
    EXPECT_TRUE(reader.get()) << "returned before the view was done";
    EXPECT_EQ(view.block, block);
    EXPECT_EQ(view.thread, std::this_thread::get_id());
}

TEST_F(DeliveryTest, BlocksAreDroppedWhileHeld) {
    RecordingLoop loop;
    RecordingView view;
    OpenCourier open(loop, view);
    open.courier.Hold();
    auto reader = std::async(std::launch::async, [&] { open.courier.Deliver(block); });
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(loop.PostedCount(), 0u);
    EXPECT_TRUE(view.Blocks().empty());
}

// The first block after registration carries the lines the core kept for this monitor; the
// monitor may still be starting, its view not yet ready.
TEST_F(DeliveryTest, ABlockThatComesBeforeTheViewIsReadyWaitsForIt) {
    RecordingLoop loop;
    RecordingView view;
    OpenCourier open(loop, view, 0);
    auto reader = std::async(std::launch::async, [&] { open.courier.Deliver(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    open.courier.ViewReady() = 1;  // the start-up is over before the loop runs its calls
    loop.HandlePosted(0);
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(view.Blocks().size(), 1u);
}

TEST_F(DeliveryTest, AViewGoneWhileTheBlockTravelledIsNotCalled) {
    RecordingLoop loop;
    RecordingView view;
    OpenCourier open(loop, view);
    auto reader = std::async(std::launch::async, [&] { open.courier.Deliver(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    open.courier.ViewReady() = 0;  // the view is being destroyed
    loop.HandlePosted(0);
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(view.Blocks().empty());
}

TEST_F(DeliveryTest, HoldingReleasesAWaitingReaderAndTheStaleCallDoesNothing) {
    RecordingLoop loop;
    RecordingView view;
    OpenCourier open(loop, view);
    auto reader = std::async(std::launch::async, [&] { open.courier.Deliver(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    // The loop's thread does not serve the queue now (it is closing the connection).
    open.courier.Hold();
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    // Deliveries while held return at once without posting.
    open.courier.Deliver(block);
    EXPECT_EQ(loop.PostedCount(), 1u);
    // The call run later, even after a new opening, does not reach the view.
    open.courier.Release();
    loop.HandlePosted(0);
    EXPECT_TRUE(view.Blocks().empty());
}

// A call still queued when the courier has gone finds it held and does nothing.
TEST_F(DeliveryTest, ACallThatOutlivesTheCourierDoesNothing) {
    RecordingLoop loop;
    RecordingView view;
    auto open = std::make_unique<OpenCourier>(loop, view);
    auto reader = std::async(std::launch::async, [&] { open->courier.Deliver(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    open->courier.Hold();
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    open.reset();
    loop.HandlePosted(0);
    EXPECT_TRUE(view.Blocks().empty());
}

// How long a thread has run on a processor.
std::chrono::nanoseconds ProcessorTimeOf(std::thread& thread) {
    clockid_t clock{};
    timespec ran{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ran) != 0)
        ADD_FAILURE() << "no processor time for the thread";
    return std::chrono::seconds(ran.tv_sec) + std::chrono::nanoseconds(ran.tv_nsec);
}

TEST_F(DeliveryTest, TheLoopSleepsOnceAFloodOfBlocksStops) {
    platform::QueueMessageLoop loop;
    RecordingView view;
    OpenCourier open(loop, view);
    std::thread loopThread([&] {
        loop.BindToCurrentThread();
        loop.Run();
    });
    constexpr size_t kBlocks = 2000;
    for (size_t i = 0; i < kBlocks; ++i) open.courier.Deliver(block);
    // Nothing comes now: the loop's thread must not keep a processor busy looking for more.
    const auto quiet = std::chrono::milliseconds(300);
    const auto ranBefore = ProcessorTimeOf(loopThread);
    std::this_thread::sleep_for(quiet);
    const auto ranQuiet = ProcessorTimeOf(loopThread) - ranBefore;
    loop.Quit();
    loopThread.join();
    EXPECT_EQ(view.Blocks().size(), kBlocks);
    EXPECT_LT(ranQuiet, quiet / 10);
}

}  // namespace
