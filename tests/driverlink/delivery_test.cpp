// DeliverTraceBlock: the block reaches the active view on the loop's thread and the reader
// waits for it; missing pieces drop it; a hold releases a waiting reader for good; a loop that
// watched for a flood of blocks sleeps once they stop.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "driverlink/korvix_doc.h"
#include "driverlink/trace_delivery.h"
#include "link_test_support.h"
#include "platform/messages.h"
#include "platform/queue_message_loop.h"

namespace {

using linktest::IdleFrame;
using linktest::RecordingLoop;
using linktest::RecordingView;

constexpr auto kPatience = std::chrono::seconds(20);  // only ever reached by a fault

class DeliveryTest : public ::testing::Test {
  protected:
    void SetUp() override { driverlink::ReleaseDeliveries(); }
    void TearDown() override {
        linktest::ClearApplication();
        driverlink::ViewReady = 0;
        driverlink::ReleaseDeliveries();
    }
    void Install(platform::MessageLoop* loop, platform::MessageReceiver* mainFrame,
                 platform::MessageReceiver* view, int ready) {
        linktest::InstallInApplication(loop, mainFrame, view);
        driverlink::ViewReady = ready;
    }

    char block[8] = "A\0B\0\0";
    IdleFrame frame;
};

// The view of a delivery: remembers whether it has finished, so the reader can check that
// the send returned only afterwards.
class SlowView : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t message, platform::WParam wParam,
                           platform::LParam lParam) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = {nullptr, message, wParam, lParam};
        thread = std::this_thread::get_id();
        finished = true;
        return 0;
    }
    linktest::PostedMessage seen{};
    std::thread::id thread;
    std::atomic<bool> finished{false};
};

TEST_F(DeliveryTest, TheViewHandlesTheBlockOnTheLoopThreadBeforeTheSendReturns) {
    platform::QueueMessageLoop loop;
    SlowView view;
    Install(&loop, &frame, &view, 1);
    auto reader = std::async(std::launch::async, [&] {
        driverlink::DeliverTraceBlock(block);
        return view.finished.load();
    });
    while (reader.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        loop.WaitAndRun(std::chrono::milliseconds(10));
    EXPECT_TRUE(reader.get()) << "returned before the view was done";
    EXPECT_EQ(view.seen.message, platform::WM_TRACEBLOCK);
    EXPECT_EQ(view.seen.wParam, reinterpret_cast<platform::WParam>(block));
    EXPECT_EQ(view.seen.lParam, 0);
    EXPECT_EQ(view.thread, std::this_thread::get_id());
}

TEST_F(DeliveryTest, BlocksAreDroppedWhenSomethingIsMissing) {
    struct Case {
        const char* name;
        bool loop, frame, view;
        int ready;
    };
    const Case cases[] = {
        {"ViewNotReady", true, true, true, 0},
        {"NoMainFrame", true, false, true, 1},
        {"NoActiveView", true, true, false, 1},
        {"NoLoop", false, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLoop loop;
        RecordingView view;
        Install(c.loop ? &loop : nullptr, c.frame ? &frame : nullptr, c.view ? &view : nullptr,
                c.ready);
        auto reader = std::async(std::launch::async, [&] { driverlink::DeliverTraceBlock(block); });
        EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
        EXPECT_TRUE(loop.Posted().empty());
        EXPECT_TRUE(view.Handled().empty());
    }
}

TEST_F(DeliveryTest, AViewGoneWhileTheBlockTravelledIsNotCalled) {
    RecordingLoop loop;
    RecordingView view;
    Install(&loop, &frame, &view, 1);
    auto reader = std::async(std::launch::async, [&] { driverlink::DeliverTraceBlock(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    driverlink::ViewReady = 0;  // the view is being destroyed
    loop.HandlePosted(0);
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(view.Handled().empty());
}

TEST_F(DeliveryTest, HoldingReleasesAWaitingReaderAndTheStaleMessageDoesNothing) {
    RecordingLoop loop;
    RecordingView view;
    Install(&loop, &frame, &view, 1);
    auto reader = std::async(std::launch::async, [&] { driverlink::DeliverTraceBlock(block); });
    ASSERT_TRUE(loop.WaitForPosted(1));
    // The loop's thread does not serve the queue now (it is closing the connection).
    driverlink::HoldDeliveries();
    EXPECT_EQ(reader.wait_for(kPatience), std::future_status::ready);
    // Deliveries while held return at once without posting.
    driverlink::DeliverTraceBlock(block);
    EXPECT_EQ(loop.Posted().size(), 1u);
    // The message handled later, even after a new opening, does not reach the view.
    driverlink::ReleaseDeliveries();
    loop.HandlePosted(0);
    EXPECT_TRUE(view.Handled().empty());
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
    Install(&loop, &frame, &view, 1);
    std::thread loopThread([&] {
        loop.BindToCurrentThread();
        loop.Run();
    });
    constexpr size_t kBlocks = 2000;
    for (size_t i = 0; i < kBlocks; ++i) driverlink::DeliverTraceBlock(block);
    // Nothing comes now: the loop's thread must not keep a processor busy looking for more.
    const auto quiet = std::chrono::milliseconds(300);
    const auto ranBefore = ProcessorTimeOf(loopThread);
    std::this_thread::sleep_for(quiet);
    const auto ranQuiet = ProcessorTimeOf(loopThread) - ranBefore;
    loop.Quit();
    loopThread.join();
    EXPECT_EQ(view.Handled().size(), kBlocks);
    EXPECT_LT(ranQuiet, quiet / 10);
}

}  // namespace
