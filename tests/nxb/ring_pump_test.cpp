// The ring pump on its own: lines of several modules' rings into the halves, the lines of a
// module that has gone, and a ring that breaks its format ending only its module.
#include "core/ring_pump.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/shared_memory.h"
#include "protocol/trace_ring.h"

namespace nxbtest {
namespace {

class RecordingCloser : public nxb::ConnectionCloser {
  public:
    void CloseLater(uint64_t id) override { closed.insert(id); }
    std::set<uint64_t> closed;
};

// A module's ring as the library makes it, with a writer for its first lane.
struct ModuleSide {
    explicit ModuleSide(std::string moduleName)
        : name(std::move(moduleName)),
          memory(platform::SharedMemory::Create(nxb::ring::kFileBytes)),
          wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        nxb::ring::InitRing(memory->Data(), 0);
        writer = std::make_unique<nxb::ring::LaneWriter>(memory->Data(), 0, wake, false);
    }
    ~ModuleSide() { close(wake); }
    bool Write(const std::string& text) {
        return writer->TryWrite(name + " 12:00:00,000 ", text, nxb::ring::LaneBytes(0));
    }

    std::string name;
    std::unique_ptr<platform::SharedMemory> memory;
    int wake;
    std::unique_ptr<nxb::ring::LaneWriter> writer;
};

class RingPumpTest : public ::testing::Test {
  protected:
    RingPumpTest()
        : halves_(nxb::HalfWriter::kDefaultQueueBytes, [] { return std::string_view("t"); }),
          pump_(halves_, clock_, poll_, closer_) {
        poll_.Open();
        auto buffer = platform::SharedMemory::Create(65536);
        buffer_ = reinterpret_cast<const char*>(buffer->Data());
        halves_.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    bool Attach(uint64_t connection, ModuleSide& module) {
        return pump_.Attach(connection, dup(module.memory->Descriptor()), dup(module.wake),
                            module.name);
    }
    // Drains as the core's loop does until it would sleep: a drain may stop short of lines
    // published but not yet marked committed, which the look before sleeping finds.
    void DrainUntilAsleep() {
        for (int i = 0; i < 100; ++i) {
            pump_.Drain();
            if (!pump_.Moved() && pump_.Asleep()) return;
        }
        ADD_FAILURE() << "the rings never ran dry";
    }
    // Takes the half being written; the texts of its lines, without their prefixes.
    std::vector<std::string> Take() {
        const char* half = buffer_ + taken_ * nxb::wire::kHalfBytes;
        halves_.TakeHalf();
        taken_ ^= 1;
        std::vector<std::string> texts;
        for (const char* p = half; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string line(p);
            texts.push_back(line.substr(line.find(',') + 5));
        }
        return texts;
    }

    nxb::LocalClock clock_;
    nxb::EventPoll poll_;
    RecordingCloser closer_;
    nxb::HalfWriter halves_;
    nxb::RingPump pump_;
    const char* buffer_ = nullptr;
    int taken_ = 0;
};

TEST_F(RingPumpTest, EveryRingsLinesReachTheHalf) {
    ModuleSide one("One"), two("Two");
    ASSERT_TRUE(Attach(1, one));
    ASSERT_TRUE(Attach(2, two));
    ASSERT_TRUE(one.Write("a"));
    ASSERT_TRUE(two.Write("b"));
    ASSERT_TRUE(one.Write("c"));
    pump_.Drain();
    EXPECT_TRUE(pump_.Moved());
    EXPECT_FALSE(pump_.HasMore());
    DrainUntilAsleep();
    const auto texts = Take();
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              (std::multiset<std::string>{"a", "b", "c"}));
    // Order within a ring is kept.
    EXPECT_LT(std::find(texts.begin(), texts.end(), "a"),
              std::find(texts.begin(), texts.end(), "c"));
}

TEST_F(RingPumpTest, AConnectionHasOneRing) {
    ModuleSide one("One"), again("One");
    ASSERT_TRUE(Attach(1, one));
    EXPECT_FALSE(Attach(1, again));
    EXPECT_EQ(pump_.RingCount(), 1u);
}

TEST_F(RingPumpTest, TheLinesOfAModuleThatWentAreStillDelivered) {
    ModuleSide gone("Gone");
    ASSERT_TRUE(Attach(1, gone));
    ASSERT_TRUE(gone.Write("last words"));
    pump_.Leave(1);
    DrainUntilAsleep();
    EXPECT_EQ(Take(), std::vector<std::string>{"last words"});
    EXPECT_EQ(pump_.RingCount(), 0u);  // let go once empty
}

TEST_F(RingPumpTest, ARingThatBreaksItsFormatEndsItsModuleOnly) {
    ModuleSide liar("Liar"), honest("Honest");
    ASSERT_TRUE(Attach(1, liar));
    ASSERT_TRUE(Attach(2, honest));
    // A line under another module's name.
    ASSERT_TRUE(liar.writer->TryWrite("Honest 12:00:00,000 ", "forged", nxb::ring::LaneBytes(0)));
    ASSERT_TRUE(honest.Write("true"));
    DrainUntilAsleep();
    EXPECT_EQ(closer_.closed, std::set<uint64_t>{1});
    EXPECT_EQ(Take(), std::vector<std::string>{"true"});
}

TEST_F(RingPumpTest, AnIdleRingWithNewLinesIsSeenWithoutASystemCall) {
    ModuleSide one("One");
    ASSERT_TRUE(Attach(1, one));
    DrainUntilAsleep();
    EXPECT_FALSE(pump_.IdleRingHasLines());
    ASSERT_TRUE(one.Write("new"));
    EXPECT_TRUE(pump_.IdleRingHasLines());
    EXPECT_FALSE(pump_.Asleep());
}

}  // namespace
}  // namespace nxbtest
