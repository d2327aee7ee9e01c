// The module port on its own: registration and its answer, the switch acknowledgements that
// hold a monitor's reply, and the ring a module hands over.
#include "core/module_port.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include "port_fakes.h"

namespace nxbtest {
namespace {

using nxb::wire::MessageType;

// Ring attachment that succeeds every time: it closes the mapping and wake descriptors it is
// handed so the test leaks neither, and records each attached connection with its module name and
// each connection that leaves.
class FakeRings : public nxb::ModuleRings {
  public:
    bool Attach(uint64_t connection, int mapping, int wake, const std::string& name) override {
        close(mapping);
        close(wake);
        attached.emplace_back(connection, name);
        return true;
    }
    void Leave(uint64_t connection) override { left.push_back(connection); }
    std::vector<std::pair<uint64_t, std::string>> attached;
    std::vector<uint64_t> left;
};

// Records each held reply the port releases, by device, and each device refused, so tests can see
// what would reach a monitor.
class FakeReplies : public nxb::SwitchReplies {
  public:
    void Answer(uint64_t device, const std::vector<uint8_t>& reply) override {
        answered.emplace_back(device, reply);
    }
    void Refuse(uint64_t device) override { refused.push_back(device); }
    std::vector<std::pair<uint64_t, Bytes>> answered;
    std::vector<uint64_t> refused;
};

// The device id that held replies are filed under; Answer reports it back with the reply.
constexpr uint64_t kDevice = 100;

class ModulePortTest : public ::testing::Test {
  protected:
    // Members are built in declaration order and port_ is declared last, so the fakes it keeps
    // references to already exist; AnswerTo routes released and refused replies into replies_.
    ModulePortTest() : port_(connections_, rings_, clock_, options_) { port_.AnswerTo(replies_); }

    // Registers a module under name on connection id; false when the port ends it.
    bool Register(uint64_t id, const std::string& name) {
        // The fake connection must exist before input can be fed on it.
        connections_.Add(id);
        nxb::wire::ModuleDefinition d;
        d.name = name;
        Bytes frame;
        nxb::wire::EncodeRegister(d, &frame);
        return Input(id, frame);
    }
    // Feeds bytes through the fake connection; false means the port ended that connection.
    bool Input(uint64_t id, const Bytes& bytes) {
        return port_.TakeInput(id, connections_.Input(id, bytes));
    }
    // map::at throws if the port never sent anything on connection id.
    nxb::wire::ControlMessage LastSent(uint64_t id) {
        return SentControl(connections_.sent.at(id).back());
    }

    nxb::CoreOptions options_;
    nxb::LocalClock clock_;
    FakeConnections connections_;
    FakeRings rings_;
    FakeReplies replies_;
    nxb::ModulePort port_;
};

// The driver id in the Registered message is the key the module table is searched by.
TEST_F(ModulePortTest, ARegisteredModuleHearsItsIdAndHowLongACallMayWait) {
    ASSERT_TRUE(Register(1, "One"));
    ASSERT_TRUE(Register(2, "Two"));
    const auto first = LastSent(1);
    const auto second = LastSent(2);
    EXPECT_EQ(first.type, MessageType::Registered);
    EXPECT_EQ(second.type, MessageType::Registered);
    EXPECT_NE(first.driverId, second.driverId);
    EXPECT_EQ(first.overflowWaitMs, 0u);  // the dropping mode never waits
    ASSERT_NE(port_.Modules().Find(first.driverId), nullptr);
    EXPECT_EQ(port_.Modules().Find(first.driverId)->name, "One");
}

// Built by hand because blockOnOverflow and blockTimeout must be set before the port is
// constructed; the 250 ms timeout reaches the module as overflowWaitMs.
TEST(ModulePortOptionsTest, TheBlockingModeTellsModulesItsTimeOut) {
    nxb::CoreOptions options;
    options.blockOnOverflow = true;
    options.blockTimeout = std::chrono::milliseconds(250);
    nxb::LocalClock clock;
    FakeConnections connections;
    FakeRings rings;
    FakeReplies replies;
    nxb::ModulePort port(connections, rings, clock, options);
    port.AnswerTo(replies);
    connections.Add(1);
    nxb::wire::ModuleDefinition d;
    d.name = "Block";
    Bytes frame;
    nxb::wire::EncodeRegister(d, &frame);
    ASSERT_TRUE(port.TakeInput(1, connections.Input(1, frame)));
    EXPECT_EQ(SentControl(connections.sent.at(1).back()).overflowWaitMs, 250u);
}

// A second module with a name already taken gets Refused, and its connection is marked to close
// only after its output has gone, so the refusal frame still leaves.
TEST_F(ModulePortTest, ARefusedModuleIsClosedOnceTheRefusalIsOutAndHeardNoMore) {
    ASSERT_TRUE(Register(1, "Same"));
    ASSERT_TRUE(Register(2, "Same"));
    EXPECT_EQ(LastSent(2).type, MessageType::Refused);
    EXPECT_EQ(connections_.closeAfterOutput, std::set<uint64_t>{2});
    // What it sends after the refusal is ignored, even what would end another module.
    EXPECT_TRUE(Input(2, ModuleFrame({99})));
    // The Refused frame stays the only one ever sent on connection 2.
    EXPECT_EQ(connections_.sent.at(2).size(), 1u);
}

// NoteSwitchedModules opens a request; a switch made after it makes every registered module owe an
// Applied for its Sync sequence, so HoldUntilApplied keeps the reply and returns true.
TEST_F(ModulePortTest, AReplyWaitsUntilEverySwitchedModuleHasAppliedTheSwitch) {
    ASSERT_TRUE(Register(1, "One"));
    ASSERT_TRUE(Register(2, "Two"));
    port_.NoteSwitchedModules();
    port_.Modules().SwitchGlobalDebug(false);
    Bytes reply{1, 2, 3};
    ASSERT_TRUE(port_.HoldUntilApplied(kDevice, &reply, false));
    EXPECT_TRUE(port_.Awaiting(kDevice));
    const auto sync1 = LastSent(1);
    const auto sync2 = LastSent(2);
    EXPECT_EQ(sync1.type, MessageType::Sync);
    EXPECT_EQ(sync2.type, MessageType::Sync);

    Bytes applied;
    nxb::wire::EncodeApplied(sync1.sequence + 1, &applied);  // not the one asked for
    ASSERT_TRUE(Input(1, applied));
    applied.clear();
    nxb::wire::EncodeApplied(sync1.sequence, &applied);
    ASSERT_TRUE(Input(1, applied));
    // Module 1 has applied the right sequence, but module 2 still owes its answer.
    EXPECT_TRUE(replies_.answered.empty());
    // A module that goes has nothing more to apply.
    port_.Closed(2);
    // Closing module 2 drops it from the wait and tells the rings it left; the reply is then
    // released byte for byte.
    ASSERT_EQ(replies_.answered.size(), 1u);
    EXPECT_EQ(replies_.answered[0], std::make_pair(kDevice, Bytes{1, 2, 3}));
    EXPECT_FALSE(port_.Awaiting(kDevice));
    EXPECT_EQ(rings_.left, std::vector<uint64_t>{2});
}

// With no switch between NoteSwitchedModules and HoldUntilApplied, the reply is left untouched,
// nothing is held and no Sync is sent.
TEST_F(ModulePortTest, AReplyThatSwitchedNothingGoesAtOnce) {
    ASSERT_TRUE(Register(1, "One"));
    port_.NoteSwitchedModules();
    const size_t sentBefore = connections_.sent.at(1).size();
    Bytes reply{7};
    EXPECT_FALSE(port_.HoldUntilApplied(kDevice, &reply, false));
    EXPECT_EQ(reply, Bytes{7});
    EXPECT_FALSE(port_.Awaiting(kDevice));
    EXPECT_EQ(connections_.sent.at(1).size(), sentBefore);
    // Switches changed outside a request are not noted for the next one.
    port_.Modules().SwitchGlobalDebug(false);
    EXPECT_FALSE(port_.HoldUntilApplied(kDevice, &reply, false));
}

// AttachRing without descriptors makes TakeInput return false and attaches nothing; with two
// eventfds standing in for the mapping and wake descriptors, the ring is attached under the
// module's name.
TEST_F(ModulePortTest, ARingNeedsItsTwoDescriptors) {
    ASSERT_TRUE(Register(1, "Ring"));
    const Bytes attach = ModuleFrame({uint8_t(MessageType::AttachRing)});
    EXPECT_FALSE(Input(1, attach));
    EXPECT_TRUE(rings_.attached.empty());

    ASSERT_TRUE(Register(2, "Other"));
    EXPECT_TRUE(port_.TakeInput(
        2, connections_.Input(2, attach, {eventfd(0, EFD_CLOEXEC), eventfd(0, EFD_CLOEXEC)})));
    EXPECT_EQ(rings_.attached, (std::vector<std::pair<uint64_t, std::string>>{{2, "Other"}}));
}

}  // namespace
}  // namespace nxbtest
