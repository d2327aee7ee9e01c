// The reader threads against a scripted device: the hand-over order, the halves, stopping
// and failing requests.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "driverlink/trace_reader.h"
#include "link_test_support.h"

namespace {

using linktest::Capture;
using linktest::Fail;
using linktest::kFailed;
using linktest::Ok;
using testsupport::ScriptedReply;

// Bounds every wait on the recorder and on a reader's future, so a reader that never hands a block
// over or never returns shows up as a failed ASSERT or a -1 result rather than a test that waits
// forever.
constexpr auto kPatience = std::chrono::seconds(20);  // only ever reached by a fault

// Records the blocks handed to it; can be told to stay busy until released.
class BlockRecorder {
  public:
    // Runs on the reader's thread for each handed-over block. It records the pointer, wakes any
    // WaitFor, then parks while holding_ is set, so a test can keep the reader stuck inside one
    // hand-over until Release.
    void operator()(char* block) {
        std::unique_lock lock(mutex_);
        blocks_.push_back(block);
        changed_.notify_all();
        // One condition variable serves both waits: new blocks wake WaitFor, and Release wakes
        // this wait.
        changed_.wait(lock, [&] { return !holding_; });
    }
    // Returns false if fewer than n blocks have arrived within kPatience. Callers ASSERT on it, so
    // a missing hand-over stops the test before more events are set.
    bool WaitFor(size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return blocks_.size() >= n; });
    }
    // Must be called before the block arrives. It does not notify, because nothing waits for
    // holding_ to become true.
    void Hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // The notify lets a reader parked in operator() return from the hand-over and go on to its
    // next wait.
    void Release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, so it can be compared while the reader thread may still
    // be touching the vector.
    std::vector<char*> Blocks() {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char*> blocks_;
    bool holding_ = false;
};

class ReaderTest : public linktest::LinkTest {
  protected:
    // Looping tests call TearDown and SetUp between cases. Each call allocates the buffer again
    // and swaps in a fresh recorder, so block counts restart at zero.
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_TRUE(buffer.Allocate(driverlink::kTraceBufferSize));
        recorderOwner = std::make_unique<BlockRecorder>();
    }

    // The handler looks up recorder() at call time instead of binding one object. A reader
    // therefore reaches whichever recorder SetUp installed last.
    driverlink::ReaderContext Context() {
        return {link.get(), &buffer, &traceReady, &readerStop, [this](char* b) { recorder()(b); },
                &closing};
    }
    // Runs the reader on its own thread with a copy of the context. The returned future is what
    // Result waits on.
    std::future<int> Start(int (*reader)(const driverlink::ReaderContext&)) {
        return std::async(std::launch::async, reader, Context());
    }
    // A reader still running after kPatience yields -1, which no test expects.
    static int Result(std::future<int>& reader) {
        if (reader.wait_for(kPatience) != std::future_status::ready) return -1;
        return reader.get();
    }

    driverlink::TraceBuffer buffer;
    platform::Event traceReady;
    platform::Event readerStop;
    std::atomic<bool> closing{false};
    // Held through a pointer because BlockRecorder owns a mutex and cannot be reassigned; SetUp
    // replaces the whole object instead.
    std::unique_ptr<BlockRecorder> recorderOwner = std::make_unique<BlockRecorder>();
    BlockRecorder& recorder() { return *recorderOwner; }
};

// The request code the NT reader is expected to send once per block, compared against Codes().
constexpr uint32_t kNtTake = 0x88882064;

// Three wake-ups give base, second, base: the halves alternate and each take sends one request.
TEST_F(ReaderTest, NtHandsEachHalfInTurnAlsoAnEmptyOne) {
    auto reader = Start(driverlink::NtTraceReader);
    traceReady.Set();
    ASSERT_TRUE(recorder().WaitFor(1));
    traceReady.Set();
    ASSERT_TRUE(recorder().WaitFor(2));
    traceReady.Set();
    ASSERT_TRUE(recorder().WaitFor(3));
    readerStop.Set();
    EXPECT_EQ(Result(reader), 0);
    EXPECT_EQ(recorder().Blocks(), (std::vector<char*>{buffer.base, buffer.second, buffer.base}));
    // The scripted device writes nothing into the block, so the first byte stays zero.
    EXPECT_EQ(buffer.base[0], '\0') << "an empty block is still handed over";
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{kNtTake, kNtTake, kNtTake}));
}

// Both events are already set when the reader starts. It still takes and hands over the pending
// block once, and only then honours the stop.
TEST_F(ReaderTest, NtTakesAPendingBlockBeforeTheStop) {
    traceReady.Set();
    readerStop.Set();
    auto reader = Start(driverlink::NtTraceReader);
    EXPECT_EQ(Result(reader), 0);
    EXPECT_EQ(recorder().Blocks().size(), 1u);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{kNtTake});
}

// The recorder is held so the reader is inside the first hand-over when stop arrives. Only after
// Release does the reader return 0. A ready signalled together with the stop costs one more take,
// so two codes are expected instead of one.
TEST_F(ReaderTest, NtStopWhileBusyFinishesTheBlockFirst) {
    for (bool newBlockPending : {false, true}) {
        SCOPED_TRACE(newBlockPending);
        TearDown();
        SetUp();
        recorder().Hold();
        auto reader = Start(driverlink::NtTraceReader);
        traceReady.Set();
        ASSERT_TRUE(recorder().WaitFor(1));
        readerStop.Set();
        if (newBlockPending) traceReady.Set();
        recorder().Release();
        EXPECT_EQ(Result(reader), 0);
        EXPECT_EQ(Codes().size(), newBlockPending ? 2u : 1u);
    }
}

// Mode 2 prints the failure line on stdout and mode 1 prints it on stderr, while the other stream
// stays empty. In the VxdRelease case the take succeeds and the block is handed over before the
// release fails, so one block is recorded. Every case ends with 12 and a closed device.
TEST_F(ReaderTest, FailingRequestEndsTheReaderWith12AndOneLine) {
    struct Case {
        const char* name;
        int mode;
        std::vector<ScriptedReply> replies;
        size_t blocks;
        bool onStdout;
    };
    const Case cases[] = {
        {"NtTake", 2, {Fail()}, 0, true},
        {"VxdTake", 1, {Fail()}, 0, false},
        {"VxdRelease", 1, {Ok(), Fail()}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseForm(c.mode);
        // Replies are queued in order: Ok then Fail means the first request succeeds and the
        // second fails.
        for (const auto& r : c.replies) device->Queue(r);
        int result = -1;
        auto streams = Capture([&] {
            auto reader =
                Start(c.mode == 2 ? driverlink::NtTraceReader : driverlink::VxdTraceReader);
            traceReady.Set();
            result = Result(reader);
        });
        EXPECT_EQ(result, 12);
        EXPECT_EQ(c.onStdout ? streams.out : streams.err, kFailed);
        EXPECT_EQ(c.onStdout ? streams.err : streams.out, "");
        EXPECT_EQ(recorder().Blocks().size(), c.blocks);
        EXPECT_TRUE(device->Closed());
    }
}

// Each 9x block costs a take (9) before the hand-over and a release (10) after it. The third
// wake-up, with closing already set, is read as the close, so no third take follows.
TEST_F(ReaderTest, VxdTakesHandsFlipsAndReleasesInThatOrder) {
    UseForm(1);
    auto reader = Start(driverlink::VxdTraceReader);
    traceReady.Set();
    ASSERT_TRUE(recorder().WaitFor(1));
    traceReady.Set();
    ASSERT_TRUE(recorder().WaitFor(2));
    closing = true;
    traceReady.Set();
    EXPECT_EQ(Result(reader), 0) << "the close's wake-up ends the 9x reader";
    EXPECT_EQ(recorder().Blocks(), (std::vector<char*>{buffer.base, buffer.second}));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{9, 10, 9, 10}));
}

// Closing is checked before any request: the pending ready is ignored and the device sees no call
// at all.
TEST_F(ReaderTest, ClosingEndsTheNtReaderEvenWithABlockPending) {
    closing = true;
    traceReady.Set();
    auto reader = Start(driverlink::NtTraceReader);
    EXPECT_EQ(Result(reader), 0);
    EXPECT_TRUE(device->Calls().empty());
}

// Each block waits for the loop's thread, which drops it while the view is not ready.
TEST_F(ReaderTest, ViewNotReadyDropsEveryBlockButTheHandOverGoesOn) {
    linktest::RecordingLoop loop;
    linktest::RecordingView view;
    linktest::OpenCourier open(loop, view, 0);
    driverlink::ReaderContext context = Context();
    context.handler = open.Handler();
    // The context copy now routes blocks through the courier, so each hand-over is posted to the
    // loop instead of reaching the recorder directly.
    auto reader = std::async(std::launch::async, driverlink::NtTraceReader, context);
    for (size_t n = 1; n <= 3; ++n) {
        traceReady.Set();
        // Stops feeding blocks if a post never arrives, so the reader can still be stopped and
        // Result can report the fault.
        if (!loop.WaitForPosted(n)) break;
        // Runs the n-th posted hand-over on this thread. The view is not ready, so the block is
        // dropped and the reader is released to take the next one.
        loop.HandlePosted(n - 1);
    }
    readerStop.Set();
    open.courier.Hold();  // a reader still waiting for the loop after a fault ends too
    EXPECT_EQ(Result(reader), 0);
    EXPECT_EQ(Codes().size(), 3u);
    EXPECT_EQ(loop.PostedCount(), 3u);
    EXPECT_TRUE(view.Blocks().empty());
    EXPECT_EQ(buffer.current, 2) << "three flips";
}

}  // namespace
