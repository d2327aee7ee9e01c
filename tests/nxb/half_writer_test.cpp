// When the core tells the monitor of a block: at once when no more lines are on their way, else
// once the block is worth a hand-over.
#include "core/half_writer.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/shared_memory.h"

namespace {

using nxb::HalfWriter;

struct AnnounceCase {
    const char* name;
    size_t lines;  // of 80 bytes each, NUL included
    bool moreComing;
    bool waitPastTheDelay;  // announced once, then again after the delay
    bool signalled;
};

class DeliveryFixture {
  public:
    DeliveryFixture() : delivery_(HalfWriter::kDefaultQueueBytes, [] { return "x"; }) {
        auto memory = platform::SharedMemory::Create(65536);
        memory_ = reinterpret_cast<const char*>(memory->Data());
        delivery_.Attach(std::move(memory), dup(ready_));
    }
    ~DeliveryFixture() { close(ready_); }

    HalfWriter& Delivery() { return delivery_; }
    // The first line of a half's block.
    std::string FirstLine(int half) const { return memory_ + half * nxb::wire::kHalfBytes; }
    bool Signalled() const {
        uint64_t count = 0;
        return read(ready_, &count, sizeof count) == ssize_t(sizeof count);
    }

  private:
    const char* memory_ = nullptr;  // the trace buffer, owned by the writer
    int ready_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    HalfWriter delivery_;
};

TEST(HalfWriterTest, ABlockIsAnnouncedWhenNoMoreLinesComeOrWhenItIsWorthAHandOver) {
    constexpr size_t kQuarter = HalfWriter::kAnnounceBytes / 80 + 1;
    const AnnounceCase cases[] = {
        {"an empty half, nothing coming", 0, false, false, false},
        {"one line, nothing more coming", 1, false, false, true},
        {"one line, more coming", 1, true, false, false},
        {"a quarter of a half, more coming", kQuarter, true, false, true},
        {"just under a quarter, more coming", kQuarter - 1, true, false, false},
        {"one line that waited past the delay, more coming", 1, true, true, true},
    };
    for (const AnnounceCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryFixture fixture;
        const std::string text(80 - 1 - 5, 't');
        for (size_t i = 0; i < c.lines; ++i) fixture.Delivery().AddLine("Disk ", text);
        fixture.Delivery().AnnounceText(c.moreComing);
        if (c.waitPastTheDelay) {
            EXPECT_FALSE(fixture.Signalled()) << "before the delay";
            std::this_thread::sleep_for(HalfWriter::kAnnounceDelay * 2);
            fixture.Delivery().AnnounceText(c.moreComing);
        }
        EXPECT_EQ(fixture.Signalled(), c.signalled);
    }
}

// A take starts a new block: its lines wait for an announcement of their own, and the delay
// counts from its own first line.
TEST(HalfWriterTest, TheNextBlockIsAnnouncedOnItsOwn) {
    DeliveryFixture fixture;
    HalfWriter& delivery = fixture.Delivery();
    delivery.AddLine("Disk ", "first");
    delivery.AnnounceText(true);
    std::this_thread::sleep_for(HalfWriter::kAnnounceDelay * 2);
    delivery.SignalText();
    ASSERT_TRUE(fixture.Signalled());
    delivery.AnnounceText(false);
    EXPECT_FALSE(fixture.Signalled()) << "a block is announced once";
    delivery.TakeHalf();
    delivery.AnnounceText(false);
    EXPECT_FALSE(fixture.Signalled()) << "the new block is empty";
    delivery.AddLine("Disk ", "second");
    delivery.AnnounceText(true);
    EXPECT_FALSE(fixture.Signalled()) << "the delay starts with the new block";
}

// Losses that come while the writing half is empty reach the monitor when the core signals, not
// only with a next line that may never come.
TEST(HalfWriterTest, LossesIntoAnEmptyHalfAreToldWhenTheCoreSignals) {
    DeliveryFixture fixture;
    HalfWriter& delivery = fixture.Delivery();
    delivery.AddLine("Disk ", "last line");
    delivery.SignalText();
    ASSERT_TRUE(fixture.Signalled());
    delivery.TakeHalf();
    delivery.CountLost(7);
    delivery.SignalText();
    EXPECT_TRUE(fixture.Signalled()) << "the losses are a block's worth on their own";
    EXPECT_EQ(fixture.FirstLine(1), "NXB x 7 trace lines lost");
    delivery.TakeHalf();
    delivery.SignalText();
    EXPECT_FALSE(fixture.Signalled()) << "told once";
    EXPECT_TRUE(delivery.HalfEmpty());
}

}  // namespace
