// Bad input from monitors and modules: it ends that one connection and nothing else.
#include <sys/eventfd.h>

#include <regex>

#include "base/socket_io.h"
#include "core_test_base.h"
#include "nxb/nxb.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

// A monitor and a module that must go on working whatever the other clients send.
class RobustnessTest : public MonitoredCoreTest {
  protected:
    // Returns early when the base setup has already failed, so no module is started against a core
    // that may be missing. Otherwise it starts the module Good and waits until the core lists
    // exactly one module, which is the count every later check of WaitForModules(…, 1) compares
    // against.
    void SetUp() override {
        MonitoredCoreTest::SetUp();
        if (HasFatalFailure()) return;
        emit_ = Emit({"--name", "Good"});
        ASSERT_EQ(WaitForModules(*device_, 1).size(), 1u);
    }

    // The monitor's connection answers, the good module is listed and its lines arrive.
    void ExpectOthersUnharmed(const std::string& marker) {
        // A version check with word 3 and four bytes of output. An ok of 1 shows that the
        // monitor's own connection is still served after the other client misbehaved.
        const auto version = device_->Call(nt::kCheckVersion, Words({3}), 4);
        ASSERT_TRUE(version);
        EXPECT_EQ(version->ok, 1u);
        EXPECT_EQ(WaitForModules(*device_, 1).size(), 1u);
        ASSERT_TRUE(emit_->WriteLine(marker));
        // Every caller passes a distinct marker (marker0, marker1, …, after). A line left over
        // from an earlier round cannot match this regex, which wants the name Good, one token
        // without blanks, then this round's marker.
        const auto lines = monitor_.Collect(*device_, RawMonitor::Form::Nt, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("Good \\S+ " + marker))) << lines[0];
    }

    std::unique_ptr<testsupport::ChildProcess> emit_;
};

TEST_F(RobustnessTest, BadDeviceFramesCloseOnlyTheirConnection) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool closedAtOnce;  // else the frame is cut off by the client closing
    };
    // The third word is the frame's count of input bytes. Here 65537 is one above the 65536 that
    // the test at 775 shows is served, so the core closes on the header alone. In cutOff the count
    // is 100 but only 10 bytes follow, so the core has to wait for the rest.
    Bytes oversized = Words({nt::kCheckVersion, 4, 65537, 4});
    Bytes cutOff = Words({nt::kCheckVersion, 4, 100, 4});
    cutOff.resize(cutOff.size() + 10);
    const Case cases[] = {
        {"in bytes above 65536", oversized, true},
        {"in bytes far above 65536", Words({nt::kCheckVersion, 4, 0xFFFFFFF0u, 4}), true},
        {"frame cut off", cutOff, false},
        {"header cut off", Words({nt::kCheckVersion, 4}), false},
    };
    int round = 0;
    // The four cases run once on each device form, each time on a fresh connection. The round
    // therefore counts 0..7 across both forms, which keeps every marker distinct.
    for (bool vxdForm : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (vxdForm ? " (9x)" : " (NT)"));
            auto bad = vxdForm ? OpenVxd() : OpenNt();
            ASSERT_TRUE(bad);
            ASSERT_TRUE(bad->SendBytes(c.bytes));
            // Cases not closed at once need the test to end them by closing. This checks that a
            // frame the client abandons, cut off by its close, also harms nobody else.
            if (c.closedAtOnce) {
                EXPECT_TRUE(bad->ClosedByPeer());
            } else {
                bad->Close();
            }
            ExpectOthersUnharmed("marker" + std::to_string(round++));
        }
    }
}

TEST_F(RobustnessTest, AFrameOfExactly65536BytesIsServed) {
    // The input is 65536 bytes: word 3 followed by zeros. Being answered with ok 1 and the word 3
    // shows that the limit is inclusive: 65536 bytes are served and 65537 are closed.
    Bytes in = Words({3});
    in.resize(65536);
    const auto r = device_->Call(nt::kCheckVersion, in, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_EQ(r->data, Words({3}));
}

TEST_F(RobustnessTest, AMalformedModuleMessageClosesThatModuleOnly) {
    constexpr uint8_t kApplied = uint8_t(nxb::wire::MessageType::Applied);
    constexpr uint8_t kAttachRing = uint8_t(nxb::wire::MessageType::AttachRing);
    struct Case {
        const char* what;
        bool registerFirst;
        Bytes bytes;
    };
    // A case with registerFirst is sent after a successful registration, so that its message is
    // judged as one from a registered module.
    const Case cases[] = {
        {"empty frame", false, Words({0})},
        {"frame above the limit", false, Words({1u << 30})},
        {"acknowledgement before registering", false, Frame({kApplied, 1, 0, 0, 0})},
        {"registration that does not parse", false,
         Frame({uint8_t(nxb::wire::MessageType::Register), 200, 'a'})},
        {"unknown message", true, Frame({99})},
        {"second registration", true,
         Frame({uint8_t(nxb::wire::MessageType::Register), 1, 'Y', 0, 0, 0})},
        {"acknowledgement cut off", true, Frame({kApplied, 1, 0})},
        {"ring without its descriptors", true, Frame({kAttachRing})},
        {"ring message with bytes after it", true, Frame({kAttachRing, 0})},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own connection to the module socket. Destroying the object at the end
        // of the iteration closes that connection before the next case starts.
        RawModule bad(core_.Path("clients"));
        ASSERT_TRUE(bad.Connected());
        if (c.registerFirst) {
            ASSERT_TRUE(bad.Register("Bad"));
            // Waiting until two modules are listed (Good and Bad) makes sure the core accepted the
            // registration. Any close that follows then comes from the bad message itself.
            EXPECT_EQ(WaitForModules(*device_, 2).size(), 2u);
        }
        ASSERT_TRUE(bad.Send(c.bytes));
        // This reads until the core ends the stream or ten seconds pass, and it is true only when
        // the core closed in order.
        EXPECT_TRUE(bad.ClosedByCore());
        ExpectOthersUnharmed("marker" + std::to_string(round++));
    }
}

// Descriptors belong to the frame they come with: a client that sends more than a few before
// its frame is whole is dropped rather than let it pin the core's descriptors.
TEST_F(RobustnessTest, DescriptorsThatPileUpBeforeTheirFrameCloseTheConnection) {
    struct Case {
        const char* what;
        const char* socket;
        size_t pieces;  // bytes of the frame, each sent alone with four descriptors
        bool closed;
    };
    const Case cases[] = {
        {"eight on a device socket", "NXB", 2, false},
        {"twelve on a device socket", "NXB", 3, true},
        {"twelve on the module socket", "clients", 3, true},
    };
    // The request is 20 bytes: four bytes of input, four of output, and the input word 3. It is
    // sent one byte at a time. Two pieces leave eight descriptors waiting for an unfinished frame
    // and are tolerated; three pieces leave twelve and close the connection.
    const Bytes request = Words({nt::kCheckVersion, 4, 4, 4, 3});
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawModule client(core_.Path(c.socket));
        ASSERT_TRUE(client.Connected());
        for (size_t piece = 0; piece < c.pieces; ++piece) {
            int events[4];
            // The test's own eventfds are closed right after each send, so every round starts
            // without descriptors left open here.
            for (int& e : events) e = eventfd(0, EFD_CLOEXEC);
            EXPECT_TRUE(platform::SendWithDescriptors(client.Fd(), &request[piece], 1, events, 4));
            for (int e : events) close(e);
        }
        if (c.closed) {
            EXPECT_TRUE(client.ClosedByCore());
        } else {
            // This sends the rest of the frame, 18 bytes after two pieces. The answer is only
            // counted by its bytes, not parsed.
            ASSERT_TRUE(client.Send(Bytes(request.begin() + long(c.pieces), request.end())));
            EXPECT_TRUE(client.SkipBytes(16)) << "the request is answered";
        }
        ExpectOthersUnharmed("marker" + std::to_string(round++));
    }
}

TEST_F(RobustnessTest, TheLibraryRefusesWhatDoesNotFit) {
    const std::string desc61(61, 'd');
    struct Case {
        const char* what;
        std::string name;
        std::string description;
        std::vector<nxb_category_def> categories;
        std::vector<nxb_action_def> actions;
        int result;
        const char* message;  // a part of the error text
    };
    // The 33 categories all share one name, yet the case expects the count error. So the test
    // requires the count of categories to be refused before any name found twice.
    std::vector<nxb_category_def> many(33, nxb_category_def{"c", "", 1});
    const std::vector<Case> cases = {
        {"empty name", "", "", {}, {}, NXB_E_INVALID, "name is empty"},
        {"name of 6 characters", "Toolng", "", {}, {}, NXB_E_INVALID, "longer than 5"},
        {"name with a blank", "a b", "", {}, {}, NXB_E_INVALID, "blank"},
        {"description of 65 characters",
         "Mod",
         std::string(65, 'x'),
         {},
         {},
         NXB_E_INVALID,
         "longer than 64"},
        {"33 categories", "Mod", "", many, {}, NXB_E_INVALID, "more than 32 categories"},
        {"category name of 6", "Mod", "", {{"abcdef", "", 1}}, {}, NXB_E_INVALID, "longer than 5"},
        {"category description of 61",
         "Mod",
         "",
         {{"c", desc61.c_str(), 1}},
         {},
         NXB_E_INVALID,
         "longer than 60"},
        {"category level 11", "Mod", "", {{"c", "", 11}}, {}, NXB_E_INVALID, "outside 0..10"},
        {"category named twice",
         "Mod",
         "",
         {{"io", "", 1}, {"IO", "", 1}},
         {},
         NXB_E_INVALID,
         "given twice"},
        {"action description of 61",
         "Mod",
         "",
         {},
         {{"a", desc61.c_str(), nullptr, nullptr}},
         NXB_E_INVALID,
         "longer than 60"},
        {"name taken", "good", "", {}, {}, NXB_E_REFUSED, "already registered"},
        {"name of the core's own lines", "nxb", "", {}, {}, NXB_E_REFUSED, "the core's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The definition is filled in field order: name, description, the categories and their
        // count, the actions and their count, then two null pointers.
        nxb_module_def def{c.name.c_str(),
                           c.description.c_str(),
                           c.categories.data(),
                           c.categories.size(),
                           c.actions.data(),
                           c.actions.size(),
                           nullptr,
                           nullptr};
        // The module pointer starts as a pointer that cannot be null. The check that it is null
        // afterwards then shows that a refusal writes null rather than leaving the pointer as it
        // was.
        nxb_module* module = reinterpret_cast<nxb_module*>(&def);
        char error[256] = {};
        EXPECT_EQ(nxb_register(&def, &module, error, sizeof error), c.result);
        EXPECT_EQ(module, nullptr);
        EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
    }
    // None of the refused registrations added a module, so only Good is listed.
    EXPECT_EQ(WaitForModules(*device_, 1).size(), 1u);
    ExpectOthersUnharmed("after");
}

TEST(LibraryWithoutCoreTest, RegisteringWithoutACoreFails) {
    // mkdtemp makes a new empty directory, which holds no core to connect to. NXB_DIR points the
    // library at it, and both the variable and the directory are removed once the checks are done.
    char directory[] = "/tmp/nxb-empty-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    setenv("NXB_DIR", directory, 1);
    nxb_module_def def{"Mod", "", nullptr, 0, nullptr, 0, nullptr, nullptr};
    nxb_module* module = nullptr;
    char error[256] = {};
    EXPECT_EQ(nxb_register(&def, &module, error, sizeof error), NXB_E_UNAVAILABLE);
    EXPECT_NE(std::string(error).find("no NXB core runs in"), std::string::npos) << error;
    unsetenv("NXB_DIR");
    rmdir(directory);
}

TEST_F(CoreTest, NxbEmitReportsARefusalAndEndsWithStatus1) {
    // The name Toolong has seven characters, two more than the limit of five. The tool must print
    // exactly this one error line and end with status 1.
    testsupport::ChildProcess emit({testsupport::kNxbEmitPath, "--name", "Toolong"}, true);
    const auto message = emit.ReadErrorLine();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "nxb-emit: module name \"Toolong\" is longer than 5 characters");
    EXPECT_EQ(emit.Wait(), 1);
}

}  // namespace
}  // namespace nxbtest
