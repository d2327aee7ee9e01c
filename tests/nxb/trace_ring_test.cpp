// The module's trace ring between the library's lane writers and the core's reader, in one
// process: lines written by one or many threads come out of the core's delivery whole and in each
// thread's order, also over the end of a lane's data area, and what a lying module puts into any
// lane breaks only its own lines.
#include "protocol/trace_ring.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/shared_memory.h"
#include "core/half_writer.h"
#include "core/module_ring.h"
#include "protocol/trace_text.h"

namespace {

using nxb::HalfWriter;
using nxb::ModuleRing;

constexpr std::string_view kPrefix = "ring 12:34:56,789 ";

// A ring with a writer for each lane, the core's reader of it, and a delivery into a monitor's
// buffer whose halves the rig takes as a monitor would.
class RingRig {
  public:
    RingRig()
        : memory_(platform::SharedMemory::Create(nxb::ring::kFileBytes)),
          wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          delivery_(HalfWriter::kDefaultQueueBytes, [] { return std::string_view("x"); }) {
        nxb::ring::InitRing(memory_->Data(), 0);
        for (size_t lane = 0; lane < nxb::ring::kLanes; ++lane)
            writers_.emplace_back(memory_->Data(), lane, wake_, false);
        std::string error;
        reader_ = ModuleRing::Attach(dup(memory_->Descriptor()), dup(wake_), "ring", &error);
        auto buffer = platform::SharedMemory::Create(65536);
        halves_ = reinterpret_cast<const char*>(buffer->Data());
        delivery_.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    ~RingRig() { close(wake_); }

    nxb::ring::LaneWriter& Writer(size_t lane = 0) { return writers_[lane]; }
    // Waits, as the core does, until a writer wakes the reader or a while has passed.
    void AwaitWake() {
        pollfd p{wake_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) return;
        uint64_t count;
        while (read(wake_, &count, sizeof count) > 0) {
        }
    }
    uint8_t* Memory() { return memory_->Data(); }
    bool Attached() const { return reader_ != nullptr; }

    // Drains the ring into halves, taking each, until the ring is empty or broken; the lines
    // that arrived.
    ModuleRing::Drained DrainAll(std::vector<std::string>* lines) {
        const auto accepts = [this](size_t size) { return delivery_.Fits(size); };
        for (;;) {
            const ModuleRing::Drained drained = reader_->Drain(delivery_, SIZE_MAX, accepts);
            const char* half = halves_ + taken_ * nxb::kHalfBytes;
            const bool hadLines = half[0] != '\0';
            delivery_.TakeHalf();
            taken_ ^= 1;
            for (const char* p = half; *p != '\0'; p += std::strlen(p) + 1) lines->push_back(p);
            // An empty ring is looked at to its last line before the core would sleep.
            if (drained == ModuleRing::Drained::Empty && reader_->LinesWait()) continue;
            if (drained != ModuleRing::Drained::Blocked && !hadLines) return drained;
        }
    }

    // Drains as a core kept busy by other modules does, never about to sleep; then takes the
    // half. The lines that arrived.
    std::vector<std::string> DrainBusy(int drains) {
        const auto accepts = [this](size_t size) { return delivery_.Fits(size); };
        for (int i = 0; i < drains; ++i) reader_->Drain(delivery_, SIZE_MAX, accepts);
        const char* half = halves_ + taken_ * nxb::kHalfBytes;
        delivery_.TakeHalf();
        taken_ ^= 1;
        std::vector<std::string> lines;
        for (const char* p = half; *p != '\0'; p += std::strlen(p) + 1) lines.push_back(p);
        return lines;
    }

  private:
    std::unique_ptr<platform::SharedMemory> memory_;
    int wake_;
    std::vector<nxb::ring::LaneWriter> writers_;
    std::unique_ptr<ModuleRing> reader_;
    HalfWriter delivery_;
    const char* halves_ = nullptr;
    int taken_ = 0;
};

std::string Text(size_t n, size_t length) {
    std::string text = std::to_string(n) + ":";
    text.resize(length, char('a' + n % 26));
    return text;
}

// Lines of many lengths, short to the longest a half takes, over more than two laps of the large
// first lane, of a small own lane and of the shared lane: every line once, whole, in order.
TEST(TraceRingTest, LinesComeOutWholeAndInOrderOverTheEndOfTheDataArea) {
    for (const size_t lane : {size_t(0), size_t(1), nxb::ring::kSharedLane}) {
        SCOPED_TRACE(lane);
        RingRig rig;
        ASSERT_TRUE(rig.Attached());
        const size_t lengths[] = {1, 60, 61, 200, 4000, nxb::kHalfBytes - 2 - kPrefix.size()};
        std::vector<std::string> expected, arrived;
        size_t written = 0;
        const size_t limit = nxb::ring::LaneBytes(lane);
        for (size_t n = 0; written < 2 * limit + 12345; ++n) {
            const std::string text = Text(n, lengths[n % std::size(lengths)]);
            if (!rig.Writer(lane).TryWrite(kPrefix, text, limit)) {
                ASSERT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
                ASSERT_TRUE(rig.Writer(lane).TryWrite(kPrefix, text, limit));
            }
            expected.push_back(std::string(kPrefix) + text);
            written += expected.back().size() + 1;
        }
        ASSERT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
        ASSERT_EQ(arrived.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(arrived[i], expected[i]) << i;
    }
}

// A line less than a batch shows only in its lane's written mark. A core that never gets to
// sleep, because other modules keep it busy, still finds it by draining.
TEST(TraceRingTest, ALineShortOfABatchComesOutOfDrainsAlone) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
    // The first line finds the reader asleep, as a fresh ring marks it, and shows itself.
    std::vector<std::string> first;
    ASSERT_TRUE(rig.Writer(0).TryWrite(kPrefix, "first", nxb::ring::LaneBytes(0)));
    ASSERT_EQ(rig.DrainAll(&first), ModuleRing::Drained::Empty);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(rig.Writer(0).TryWrite(kPrefix, "alone", nxb::ring::LaneBytes(0)));
    EXPECT_EQ(rig.DrainBusy(100), std::vector<std::string>{std::string(kPrefix) + "alone"});
}

// More threads than lanes write one ring while the core drains it: each own lane has its thread,
// the rest share the shared lane. Each thread's lines arrive complete and in its order. Under
// ThreadSanitizer this also checks how writers and reader share the lanes.
TEST(TraceRingTest, ThreadsInOwnLanesAndInTheSharedLaneKeepTheirOrder) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
#ifdef KORVIX_THREAD_SANITIZER
    constexpr int kLines = 2000;
#else
    constexpr int kLines = 50000;
#endif
    constexpr size_t kThreads = nxb::ring::kOwnLanes + 4;
    std::atomic<size_t> done{0};
    std::vector<std::thread> writers;
    for (size_t t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            const size_t lane = std::min(t, nxb::ring::kSharedLane);
            for (int i = 0; i < kLines; ++i) {
                const std::string text = std::to_string(t) + " " + std::to_string(i);
                while (!rig.Writer(lane).TryWrite(kPrefix, text, nxb::ring::LaneBytes(lane)))
                    std::this_thread::yield();
            }
            ++done;
        });
    std::vector<std::string> arrived;
    while (done < kThreads) {
        const ModuleRing::Drained drained = rig.DrainAll(&arrived);
        ASSERT_NE(drained, ModuleRing::Drained::Corrupt);
        if (drained == ModuleRing::Drained::Empty) rig.AwaitWake();
    }
    for (auto& w : writers) w.join();
    ASSERT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
    ASSERT_EQ(arrived.size(), kThreads * kLines);
    int next[kThreads] = {};
    for (const std::string& line : arrived) {
        ASSERT_TRUE(line.starts_with(kPrefix)) << line;
        const size_t t = std::stoul(line.substr(kPrefix.size()));
        ASSERT_LT(t, kThreads) << line;
        ASSERT_EQ(line.substr(kPrefix.size()), std::to_string(t) + " " + std::to_string(next[t]));
        ++next[t];
    }
}

void SetCommitted(uint8_t* memory, size_t lane, uint64_t value) {
    std::memcpy(memory + nxb::ring::LaneWordOffset(lane, nxb::ring::kCommittedWord), &value,
                sizeof value);
}

void PutBytes(uint8_t* memory, size_t lane, size_t at, std::string_view bytes) {
    std::memcpy(memory + nxb::ring::LaneDataOffset(lane) + at, bytes.data(), bytes.size());
}

// What a lying module can put into one of its lanes, and a line a killed module left
// half-written: the lines before arrive, those of its other lanes too, the lie breaks the ring,
// and the core never reads outside it.
TEST(TraceRingTest, ALyingLaneLosesOnlyItsModulesLines) {
    const std::string first = std::string(kPrefix) + "first";
    const std::string good = std::string(kPrefix) + "good";
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;  // written after one good line, NULs included
        int64_t shift;      // of the published mark from the end of those bytes
        ModuleRing::Drained drained;
        std::vector<std::string> lines;  // after the line of lane 0
    } cases[] = {
        {"a mark beyond the lane",
         "",
         3 * int64_t(nxb::ring::kFirstLaneBytes),
         ModuleRing::Drained::Corrupt,
         {}},
        {"a mark behind the tail", "", -int64_t(good.size() + 2), ModuleRing::Drained::Corrupt, {}},
        {"a line of another module",
         "other 12:00:00,000 x" + nul,
         0,
         ModuleRing::Drained::Corrupt,
         {good}},
        {"a mark inside a line",
         std::string(kPrefix) + "cut" + nul,
         -3,
         ModuleRing::Drained::Corrupt,
         {good}},
        {"a line still being written beyond the mark",
         std::string(kPrefix) + "half",
         -int64_t(kPrefix.size() + 4),
         ModuleRing::Drained::Empty,
         {good}},
        {"line ends inside a line become blanks",
         std::string(kPrefix) + "a\rb\nc" + nul,
         0,
         ModuleRing::Drained::Empty,
         {good, std::string(kPrefix) + "a b c"}},
        {"a lap end the mark does not cover", nul, 0, ModuleRing::Drained::Corrupt, {good}},
    };
    for (const Case& c : cases) {
        for (const size_t lane : {size_t(3), nxb::ring::kSharedLane}) {
            SCOPED_TRACE(std::string(c.what) + " in lane " + std::to_string(lane));
            RingRig rig;
            ASSERT_TRUE(rig.Attached());
            ASSERT_TRUE(rig.Writer(0).TryWrite(kPrefix, "first", nxb::ring::kFirstLaneBytes));
            ASSERT_TRUE(rig.Writer(lane).TryWrite(kPrefix, "good", nxb::ring::kLaneBytes));
            PutBytes(rig.Memory(), lane, good.size() + 1, c.bytes);
            SetCommitted(rig.Memory(), lane,
                         uint64_t(int64_t(good.size() + 1 + c.bytes.size()) + c.shift));
            std::vector<std::string> arrived;
            EXPECT_EQ(rig.DrainAll(&arrived), c.drained);
            std::vector<std::string> expected{first};
            expected.insert(expected.end(), c.lines.begin(), c.lines.end());
            EXPECT_EQ(arrived, expected);
        }
    }
}

// A writer that found the ring full sleeps until the reader has freed the batch it waits for,
// and gives up at its deadline when nobody does.
TEST(TraceRingTest, AFullRingMakesTheWriterWaitForTheReaderOrItsDeadline) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
    const std::string text(1000, 'w');
    const size_t line = kPrefix.size() + text.size() + 1;
    while (rig.Writer().TryWrite(kPrefix, text, nxb::ring::kFirstLaneBytes)) {
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rig.Writer().WaitForRoom(line, nxb::ring::kFirstLaneBytes / 2,
                                          start + std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::atomic<bool> woken{false};
    std::thread writer([&] {
        woken =
            rig.Writer().WaitForRoom(line, nxb::ring::kFirstLaneBytes / 2,
                                     std::chrono::steady_clock::now() + std::chrono::minutes(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> arrived;
    EXPECT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
    writer.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(rig.Writer().TryWrite(kPrefix, text, nxb::ring::kFirstLaneBytes));
}

}  // namespace
