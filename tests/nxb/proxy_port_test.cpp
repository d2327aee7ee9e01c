// Modules of other machines as proxy modules: their short names, their entries in the module
// table and their lines in the monitor's half.
#include "core/proxy_port.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <set>

#include "base/shared_memory.h"

namespace {

using nxb::ProxyNames;

// Each case shows how a short name is built: "rig1" with "DEMO" gives "R1DEM". When a name is
// taken, the last character gives way to 0, then 1, while a name shorter than five characters
// grows by a digit instead.
TEST(ProxyNames, ShortDeterministicAndUnique) {
    struct Case {
        const char* what;
        std::string machine, tag, module;
        std::set<std::string> taken;
        std::string name;
    };
    const Case cases[] = {
        {"tag and module", "rig1", "", "DEMO", {}, "R1DEM"},
        {"a short module", "rig1", "", "AB", {}, "R1AB"},
        {"the user's tag", "rig7", "R7", "DEMO", {}, "R7DEM"},
        {"a long tag leaves one character", "rig7", "ABCD", "DEMO", {}, "ABCDD"},
        {"a one-letter machine", "x", "", "DEMO", {}, "XDEMO"},
        {"taken in another case", "rig1", "", "DEMO", {"r1dem"}, "R1DE0"},
        {"taken twice", "rig1", "", "DEMO", {"R1DEM", "R1DE0"}, "R1DE1"},
        {"a short name taken grows", "rig1", "", "AB", {"R1AB"}, "R1AB0"},
        {"odd characters become '_'", "r.g", "", "a b", {}, "Rga_b"},
    };
    for (const Case& c : cases) {
        // A fresh ProxyNames for each case, so names given out in one case cannot block another.
        ProxyNames names;
        const std::string name =
            names.NameFor(c.machine, c.tag, c.module, [&c](std::string_view candidate) {
                for (const std::string& t : c.taken)
                    if (nxb::wire::SameName(t, candidate)) return true;
                return false;
            });
        EXPECT_EQ(name, c.name) << c.what;
    }
}

// One ProxyNames remembers what it gave out. "DEMON" gets "R1DE0" although the callback reports
// nothing taken, "DEMO" gets "R1DEM" again, and when every candidate is taken the name is empty.
TEST(ProxyNames, AModuleKeepsItsNameAndNoOtherTakesIt) {
    ProxyNames names;
    const auto none = [](std::string_view) { return false; };
    EXPECT_EQ(names.NameFor("rig1", "", "DEMO", none), "R1DEM");
    EXPECT_EQ(names.NameFor("rig1", "", "DEMON", none), "R1DE0");
    EXPECT_EQ(names.NameFor("rig1", "", "DEMO", none), "R1DEM");
    const auto all = [](std::string_view) { return true; };
    EXPECT_EQ(names.NameFor("rig2", "", "DEMO", all), "");
}

// What the table sends its modules goes to the proxies, as the module port routes it.
class ToProxies : public nxb::ModuleEvents {
  public:
    // Counts what the table sends and passes it to the port once the fixture has set port.
    void Send(uint64_t connection, const nxb::wire::ControlMessage& message) override {
        ++sent;
        if (port != nullptr) port->Forward(connection, message);
    }
    nxb::ProxyPort* port = nullptr;
    int sent = 0;
};

// Has no wake descriptor and delivers nothing; it only records the steer requests the port makes.
class RecordingFeed : public nxb::ImportFeed {
  public:
    int WakeDescriptor() const override { return -1; }
    void Deliver(nxb::ImportSink&) override {}
    void Steer(nxb::SteerRequest request) override { steered.push_back(std::move(request)); }
    std::vector<nxb::SteerRequest> steered;
};

class RecordingAnswers : public nxb::ProxyAnswers {
  public:
    struct Answer {
        uint64_t connection;
        uint32_t sequence;
        bool done;
    };
    void Answered(uint64_t connection, uint32_t sequence, bool done) override {
        answers.push_back({connection, sequence, done});
    }
    std::vector<Answer> answers;
};

class ProxyPortTest : public ::testing::Test {
  protected:
    // half_ points at the start of the shared mapping, so HalfLines reads the first half that the
    // writer fills; the clock text is fixed to "00:00:00,000".
    ProxyPortTest() : halves_(nxb::HalfWriter::kDefaultQueueBytes, [] { return "00:00:00,000"; }) {
        auto memory = platform::SharedMemory::Create(nxb::wire::kTraceBufferBytes);
        half_ = reinterpret_cast<const char*>(memory->Data());
        halves_.Attach(std::move(memory), eventfd(0, EFD_CLOEXEC));
        events_.port = &port_;
    }

    // Two categories, at levels 5 and 3; enabled turns off the first and on the second.
    static nxb::ImportedModule Demo() {
        nxb::ImportedModule module;
        module.machine = "rig1";
        module.definition.name = "DEMO";
        module.definition.description = "demo module";
        module.definition.categories = {{"C1", "first", 5}, {"C2", "second", 3}};
        module.definition.actions = {{"GO", "run it"}};
        module.enabled = {false, true};
        return module;
    }
    const nxb::ModuleEntry* Entry(const std::string& name) const {
        for (const nxb::ModuleEntry& m : table_.Modules())
            if (m.name == name) return &m;
        return nullptr;
    }
    // The lines written into the half so far.
    std::vector<std::string> HalfLines() const {
        std::vector<std::string> lines;
        // Lines are NUL-separated and the first empty one ends the half; each step skips the line
        // just read and its NUL.
        for (const char* p = half_; *p != '\0'; p += lines.back().size() + 1) lines.emplace_back(p);
        return lines;
    }

    ToProxies events_;
    nxb::ModuleTable table_{events_};
    nxb::HalfWriter halves_;
    const char* half_ = nullptr;
    RecordingFeed feed_;
    RecordingAnswers answers_;
    // Declared last because it takes table_, halves_, feed_ and answers_, which are constructed
    // before it in declaration order.
    nxb::ProxyPort port_{table_, halves_, &feed_, answers_};
};

// The entry carries "machine:module" ahead of the description and takes its category states from
// enabled. Seeing the module again updates that same entry without the table sending anything.
TEST_F(ProxyPortTest, AModuleSeenStandsInTheTableWithItsMachineAndStates) {
    port_.ModuleSeen(Demo());
    const nxb::ModuleEntry* entry = Entry("R1DEM");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(nxb::IsProxyConnection(entry->connection));
    EXPECT_EQ(entry->description, "rig1:DEMO demo module");
    ASSERT_EQ(entry->categories.size(), 2u);
    EXPECT_EQ(entry->categories[0].name, "C1");
    EXPECT_FALSE(entry->categories[0].enabled);
    EXPECT_EQ(entry->categories[0].level, 5);
    EXPECT_TRUE(entry->categories[1].enabled);
    ASSERT_EQ(entry->actions.size(), 1u);
    std::string machine, module;
    ASSERT_TRUE(port_.Owner(entry->connection, &machine, &module));
    EXPECT_EQ(machine + ":" + module, "rig1:DEMO");

    nxb::ImportedModule changed = Demo();
    changed.enabled = {true, true};
    port_.ModuleSeen(changed);
    ASSERT_EQ(table_.Modules().size(), 1u);
    EXPECT_TRUE(Entry("R1DEM")->categories[0].enabled);
    EXPECT_EQ(events_.sent, 0);
}

// One badly named category drops all categories but keeps the action, and the 200-character
// description is cut to the wire limit.
TEST_F(ProxyPortTest, WhatBreaksThisCoresRulesIsLeftOutNotTheModule) {
    nxb::ImportedModule module = Demo();
    module.definition.categories.push_back({"bad name", "", 1});
    module.definition.description = std::string(200, 'd');
    port_.ModuleSeen(module);
    const nxb::ModuleEntry* entry = Entry("R1DEM");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->categories.empty());
    EXPECT_EQ(entry->actions.size(), 1u);
    EXPECT_EQ(entry->description.size(), nxb::wire::kMaxModuleDescriptionChars);
}

TEST_F(ProxyPortTest, LinesComeUnderTheProxyNameAlsoBeforeTheEntryAndAfterTheModuleLeft) {
    const int64_t at = 1766000000123000000;
    const std::string time = nxb::LocalTimeText(at);
    // Lines from a module not yet seen create its entry, with an empty description after
    // "rig2:EMIT ".
    port_.Lines("rig2", "Q2", "EMIT", {{at, "early"}});
    ASSERT_NE(Entry("Q2EMI"), nullptr);
    EXPECT_EQ(Entry("Q2EMI")->description, "rig2:EMIT ");
    port_.ModuleGone("rig2", "EMIT");
    EXPECT_EQ(Entry("Q2EMI"), nullptr);
    // After ModuleGone, lines are still written under the proxy name without recreating the entry,
    // and the newline in the text becomes a space.
    port_.Lines("rig2", "Q2", "EMIT", {{at, "late\nline"}});
    EXPECT_EQ(Entry("Q2EMI"), nullptr);
    EXPECT_EQ(HalfLines(), (std::vector<std::string>{"Q2EMI " + time + " early",
                                                     "Q2EMI " + time + " late line"}));
    // The time text ends with the milliseconds of at.
    EXPECT_EQ(time.substr(8), ",123");
}

// The change is forwarded but held until a Sync, which becomes one SteerRequest to the owning
// machine carrying the Sync's sequence. The table's category 1 arrives as index 0.
TEST_F(ProxyPortTest, SwitchesGoToTheOwnerAtSyncAndARefusalRestoresWhatItToldLast) {
    port_.ModuleSeen(Demo());
    const nxb::ModuleEntry* entry = Entry("R1DEM");
    ASSERT_NE(entry, nullptr);
    const uint32_t driverId = entry->driverId;
    const uint64_t proxy = entry->connection;

    // The table tells the proxy as it would tell a module; nothing leaves before the Sync.
    ASSERT_TRUE(table_.SetCategoryLevel(driverId, 1, 7));
    EXPECT_TRUE(feed_.steered.empty());
    nxb::wire::ControlMessage sync;
    sync.type = nxb::wire::MessageType::Sync;
    sync.sequence = 42;
    port_.Forward(proxy, sync);
    ASSERT_EQ(feed_.steered.size(), 1u);
    const nxb::SteerRequest& request = feed_.steered[0];
    EXPECT_EQ(request.machine + ":" + request.module, "rig1:DEMO");
    EXPECT_EQ(request.sequence, 42u);
    ASSERT_EQ(request.messages.size(), 1u);
    EXPECT_EQ(request.messages[0].type, nxb::wire::MessageType::Category);
    EXPECT_EQ(request.messages[0].index, 0u);
    EXPECT_EQ(request.messages[0].level, 7);
    EXPECT_EQ(Entry("R1DEM")->categories[0].level, 7);

    // A refusal text answers not done and puts the category back to the last level the owner
    // reported, 5.
    port_.Steered(proxy, 42, "this machine does not allow fleet control");
    ASSERT_EQ(answers_.answers.size(), 1u);
    EXPECT_FALSE(answers_.answers[0].done);
    EXPECT_EQ(Entry("R1DEM")->categories[0].level, 5);

    port_.Forward(proxy, sync);
    // An empty text means the owner accepted, so the answer is done.
    port_.Steered(proxy, 42, "");
    ASSERT_EQ(answers_.answers.size(), 2u);
    EXPECT_TRUE(answers_.answers[1].done);
}

// Without a feed, a Sync for a proxy is answered not done straight away.
TEST_F(ProxyPortTest, WithoutAFeedASwitchOfAProxyIsRefusedAtOnce) {
    nxb::ProxyPort alone(table_, halves_, nullptr, answers_);
    // Lines with an empty list still create the entry, here under "R1DEM" with no tag.
    alone.Lines("rig1", "", "DEMO", {});
    const nxb::ModuleEntry* entry = Entry("R1DEM");
    ASSERT_NE(entry, nullptr);
    nxb::wire::ControlMessage sync;
    sync.type = nxb::wire::MessageType::Sync;
    sync.sequence = 3;
    alone.Forward(entry->connection, sync);
    ASSERT_EQ(answers_.answers.size(), 1u);
    EXPECT_FALSE(answers_.answers[0].done);
}

}  // namespace
