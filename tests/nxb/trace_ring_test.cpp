// The module's trace ring between the library's writer and the core's reader, in one process:
// lines written by one or many threads come out of the core's delivery whole and in order, also
// over the end of the data area, and what a lying module puts into the ring breaks only its own
// lines.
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

#include "core/module_ring.h"
#include "core/trace_delivery.h"
#include "platform/shared_memory.h"
#include "protocol/trace_text.h"

namespace {

using nxb::ModuleRing;
using nxb::TraceDelivery;

constexpr std::string_view kPrefix = "ring 12:34:56,789 ";

// A ring with its writer, the core's reader of it, and a delivery into a monitor's buffer whose
// halves the rig takes as a monitor would.
class RingRig {
  public:
    RingRig()
        : memory_(platform::SharedMemory::Create(nxb::ring::kFileBytes)),
          wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          writer_((nxb::ring::InitRing(memory_->Data(), 0), memory_->Data()), nxb::ring::kDataBytes,
                  wake_),
          delivery_(TraceDelivery::kDefaultQueueBytes, [] { return std::string_view("x"); }) {
        std::string error;
        reader_ = ModuleRing::Attach(dup(memory_->Descriptor()), dup(wake_), "ring", &error);
        auto buffer = platform::SharedMemory::Create(65536);
        halves_ = reinterpret_cast<const char*>(buffer->Data());
        delivery_.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    ~RingRig() { close(wake_); }

    nxb::ring::RingWriter& Writer() { return writer_; }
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
            if (drained != ModuleRing::Drained::Blocked && !hadLines) return drained;
        }
    }

  private:
    std::unique_ptr<platform::SharedMemory> memory_;
    int wake_;
    nxb::ring::RingWriter writer_;
    std::unique_ptr<ModuleRing> reader_;
    TraceDelivery delivery_;
    const char* halves_ = nullptr;
    int taken_ = 0;
};

std::string Text(size_t n, size_t length) {
    std::string text = std::to_string(n) + ":";
    text.resize(length, char('a' + n % 26));
    return text;
}

// Lines of many lengths, short to the longest a half takes, over more than two laps of the data
// area: every line once, whole, in order.
TEST(TraceRingTest, LinesComeOutWholeAndInOrderOverTheEndOfTheDataArea) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
    const size_t lengths[] = {1, 60, 61, 200, 4000, nxb::kHalfBytes - 2 - kPrefix.size()};
    std::vector<std::string> expected, arrived;
    size_t written = 0;
    for (size_t n = 0; written < 2 * nxb::ring::kDataBytes + 12345; ++n) {
        const std::string text = Text(n, lengths[n % std::size(lengths)]);
        if (!rig.Writer().TryWrite(kPrefix, text, nxb::ring::kDataBytes)) {
            ASSERT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
            ASSERT_TRUE(rig.Writer().TryWrite(kPrefix, text, nxb::ring::kDataBytes));
        }
        expected.push_back(std::string(kPrefix) + text);
        written += expected.back().size() + 1;
    }
    ASSERT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
    ASSERT_EQ(arrived.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(arrived[i], expected[i]) << i;
}

// Four threads write one ring while the core drains it: each thread's lines arrive complete and
// in its order. Under ThreadSanitizer this also checks how writers and reader share the ring.
TEST(TraceRingTest, ManyThreadsWriteOneRing) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
#ifdef KORVIX_THREAD_SANITIZER
    constexpr int kLines = 5000;
#else
    constexpr int kLines = 100000;
#endif
    constexpr int kThreads = 4;
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string text = std::to_string(t) + " " + std::to_string(i);
                while (!rig.Writer().TryWrite(kPrefix, text, nxb::ring::kDataBytes))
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
    ASSERT_EQ(arrived.size(), size_t(kThreads * kLines));
    int next[kThreads] = {};
    for (const std::string& line : arrived) {
        ASSERT_TRUE(line.starts_with(kPrefix)) << line;
        const int t = std::stoi(line.substr(kPrefix.size()));
        ASSERT_EQ(line.substr(kPrefix.size()), std::to_string(t) + " " + std::to_string(next[t]));
        ++next[t];
    }
}

// Header words the core reads: where the writers' published mark lies.
constexpr size_t kCommittedOffset = 128;

void SetCommitted(uint8_t* memory, uint64_t value) {
    std::memcpy(memory + kCommittedOffset, &value, sizeof value);
}

void PutBytes(uint8_t* memory, size_t at, std::string_view bytes) {
    std::memcpy(memory + nxb::ring::kHeaderBytes + at, bytes.data(), bytes.size());
}

// What a lying module can put into its ring: the lines before the lie arrive, the lie breaks
// the ring, and the core never reads outside it.
TEST(TraceRingTest, ALyingRingLosesOnlyItsOwnLines) {
    const std::string good = std::string(kPrefix) + "good";
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string bytes;  // written after one good line, NULs included
        int64_t shift;      // of the published mark from the end of those bytes
        ModuleRing::Drained drained;
        std::vector<std::string> lines;
    } cases[] = {
        {"a mark beyond the ring",
         "",
         3 * int64_t(nxb::ring::kDataBytes),
         ModuleRing::Drained::Corrupt,
         {}},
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
        {"line ends inside a line become blanks",
         std::string(kPrefix) + "a\rb\nc" + nul,
         0,
         ModuleRing::Drained::Empty,
         {good, std::string(kPrefix) + "a b c"}},
        {"a lap end the mark does not cover", nul, 0, ModuleRing::Drained::Corrupt, {good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RingRig rig;
        ASSERT_TRUE(rig.Attached());
        ASSERT_TRUE(rig.Writer().TryWrite(kPrefix, "good", nxb::ring::kDataBytes));
        PutBytes(rig.Memory(), good.size() + 1, c.bytes);
        SetCommitted(rig.Memory(), uint64_t(int64_t(good.size() + 1 + c.bytes.size()) + c.shift));
        std::vector<std::string> arrived;
        EXPECT_EQ(rig.DrainAll(&arrived), c.drained);
        EXPECT_EQ(arrived, c.lines);
    }
}

// A writer that found the ring full sleeps until the reader has freed the batch it asked for,
// and gives up at its deadline when nobody does.
TEST(TraceRingTest, AFullRingMakesTheWriterWaitForTheReaderOrItsDeadline) {
    RingRig rig;
    ASSERT_TRUE(rig.Attached());
    const std::string text(1000, 'w');
    const size_t line = kPrefix.size() + text.size() + 1;
    while (rig.Writer().TryWrite(kPrefix, text, nxb::ring::kDataBytes)) {
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rig.Writer().WaitForRoom(line, nxb::ring::kDataBytes, nxb::ring::kDataBytes / 2,
                                          start + std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    std::atomic<bool> woken{false};
    std::thread writer([&] {
        woken =
            rig.Writer().WaitForRoom(line, nxb::ring::kDataBytes, nxb::ring::kDataBytes / 2,
                                     std::chrono::steady_clock::now() + std::chrono::minutes(1));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> arrived;
    EXPECT_EQ(rig.DrainAll(&arrived), ModuleRing::Drained::Empty);
    writer.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(rig.Writer().TryWrite(kPrefix, text, nxb::ring::kDataBytes));
}

}  // namespace
