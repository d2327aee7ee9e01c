// The monitor port on its own: requests answered in order, replies held while modules apply a
// switch, and the requests behind a held reply served once it has gone.
#include "core/monitor_port.h"

#include <gtest/gtest.h>

#include "port_fakes.h"

namespace nxbtest {
namespace {

// Holds only the one reply after holdNext is set, moving it into held by device so a test can
// release it later through port_.Answer; noted counts NoteSwitchedModules calls, one per request
// served.
class FakeSwitches : public nxb::SwitchAcknowledgements {
  public:
    void NoteSwitchedModules() override { ++noted; }
    bool HoldUntilApplied(uint64_t device, std::vector<uint8_t>* reply, bool) override {
        if (!holdNext) return false;
        holdNext = false;
        held[device] = std::move(*reply);
        return true;
    }
    // A device counts as awaited exactly while held has an entry for it.
    bool Awaiting(uint64_t device) const override { return held.count(device) != 0; }
    void DeviceGone(uint64_t device) override { gone.push_back(device); }

    bool holdNext = false;
    int noted = 0;
    std::map<uint64_t, Bytes> held;
    std::vector<uint64_t> gone;
};

// Counts how often the port asked for the next trace block to be filled.
class FakeFiller : public nxb::BlockFiller {
  public:
    void FillNextBlock() override { ++fills; }
    int fills = 0;
};

// Module events go nowhere; the module table only needs something to send them to.
class NoModuleEvents : public nxb::ModuleEvents {
    void Send(uint64_t, const nxb::wire::ControlMessage&) override {}
};

constexpr uint64_t kDevice = 20;
constexpr uint32_t kCheckVersion = 0x8888207C;

// A check of version v: its reply carries the version the core speaks.
Bytes CheckVersion(uint32_t v) {
    return Words({kCheckVersion, 4, 4, 4, v});
}

class MonitorPortTest : public ::testing::Test {
  protected:
    // The port keeps references to all members declared before it; the connection is added in NT
    // form so the port serves it as an NT device.
    MonitorPortTest()
        : modules_(events_),
          halves_(nxb::HalfWriter::kDefaultQueueBytes, [] { return std::string_view("t"); }),
          port_(modules_, halves_, connections_, switches_, filler_) {
        connections_.Add(kDevice, int(nxb::DeviceForm::Nt));
    }
    bool Input(const Bytes& bytes) {
        return port_.TakeInput(kDevice, connections_.Input(kDevice, bytes));
    }
    const std::vector<Bytes>& Sent() { return connections_.sent[kDevice]; }

    NoModuleEvents events_;
    nxb::ModuleTable modules_;
    nxb::HalfWriter halves_;
    FakeConnections connections_;
    FakeSwitches switches_;
    FakeFiller filler_;
    nxb::MonitorPort port_;
};

// Only whole requests are answered: the second, cut six bytes in, waits in the buffer until its
// remaining bytes arrive, and then it is answered too.
TEST_F(MonitorPortTest, EachWholeRequestIsAnsweredInOrder) {
    Bytes two = CheckVersion(3);
    const Bytes second = CheckVersion(3);
    two.insert(two.end(), second.begin(), second.begin() + 6);  // the second is cut short
    ASSERT_TRUE(Input(two));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], Words({1, 0, 4, 3}));
    ASSERT_TRUE(Input(Bytes(second.begin() + 6, second.end())));
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(switches_.noted, 2);
    EXPECT_EQ(filler_.fills, 0);  // no half was taken
}

// A frame whose third word, 0x7fffffff, takes the place of the check's 4 is rejected and ends the
// connection.
TEST_F(MonitorPortTest, ABadFrameEndsTheConnection) {
    EXPECT_FALSE(Input(Words({kCheckVersion, 4, 0x7fffffff, 4})));
}

// While the first reply is held, input pauses and the second request stays unread; Answer sends
// the held reply, serves the queued request, and watches the device again.
TEST_F(MonitorPortTest, RequestsBehindAHeldReplyWaitUntilItIsAnswered) {
    switches_.holdNext = true;
    Bytes both = CheckVersion(3);
    const Bytes next = CheckVersion(3);
    both.insert(both.end(), next.begin(), next.end());
    ASSERT_TRUE(Input(both));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(port_.InputPaused(kDevice));

    // held is cleared first, since the fake reports the device as awaited for as long as held has
    // its entry.
    Bytes reply = std::move(switches_.held[kDevice]);
    switches_.held.clear();
    port_.Answer(kDevice, reply);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0], Words({1, 0, 4, 3}));
    EXPECT_EQ(Sent()[1], Words({1, 0, 4, 3}));
    EXPECT_TRUE(connections_.watched.count(kDevice));
    EXPECT_FALSE(port_.InputPaused(kDevice));
}

// An answer for an unknown device sends nothing; Closed passes the device on to DeviceGone.
TEST_F(MonitorPortTest, AnAnswerForAGoneDeviceGoesNowhere) {
    port_.Answer(kDevice + 1, {1});
    EXPECT_TRUE(connections_.sent.empty());
    port_.Closed(kDevice);
    EXPECT_EQ(switches_.gone, std::vector<uint64_t>{kDevice});
}

// With no monitor registered, RequestCame is false and ServeRequest reads no input.
TEST_F(MonitorPortTest, WithoutARegisteredMonitorNoRequestIsWatchedFor) {
    EXPECT_FALSE(port_.RequestCame());
    port_.ServeRequest();
    EXPECT_TRUE(connections_.servedInput.empty());
}

}  // namespace
}  // namespace nxbtest
