// Names and URLs that a core takes from its command line before they reach NATS.
#include "fleet/fleet_options.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "fleet/fleet_subjects.h"

namespace {

TEST(FleetName, OnlyAWholeSubjectTokenPasses) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {{"rig1", true},   {"rig-7_b", true}, {"R\xc3\xa4t", true},
                          {"", false},      {"rig.1", false},  {"rig*", false},
                          {">", false},     {"rig 1", false},  {"rig\t1", false},
                          {"rig\n", false}, {"rig\x7f", false}};
    for (const Case& c : cases)
        EXPECT_EQ(fleet::CheckSubjectToken(c.name).empty(), c.valid) << "'" << c.name << "'";
    EXPECT_NE(fleet::CheckSubjectToken("a.b").find("'.'"), std::string::npos);
}

TEST(FleetName, TheDefaultIsAValidToken) {
    EXPECT_EQ(fleet::CheckSubjectToken(fleet::DefaultFleetName()), "");
}

TEST(LineSubject, ModuleNamesCannotReachIntoOtherSubjects) {
    struct Case {
        std::string module;
        std::string subject;
    };
    const Case cases[] = {{"DEMO", "nxb.lines.rig1.DEMO"}, {"a_b-c", "nxb.lines.rig1.a_b-c"},
                          {"a.b", "nxb.lines.rig1.a%2Eb"}, {"*", "nxb.lines.rig1.%2A"},
                          {">", "nxb.lines.rig1.%3E"},     {"a b", "nxb.lines.rig1.a%20b"},
                          {"%", "nxb.lines.rig1.%25"},     {"", "nxb.lines.rig1.%"}};
    for (const Case& c : cases) EXPECT_EQ(fleet::LineSubject("rig1", c.module), c.subject);
    EXPECT_EQ(fleet::LineFilter("", ""), "nxb.lines.*.*");
    EXPECT_EQ(fleet::LineFilter("rig2", "a.b"), "nxb.lines.rig2.a%2Eb");
    EXPECT_EQ(fleet::ModuleKey("rig1", "a b"), "rig1.a%20b");
}

TEST(ServerUrl, CredentialsNeverShow) {
    struct Case {
        std::string url;
        std::string shown;
    };
    const Case cases[] = {{"nats://u:secret@h:4222", "nats://***@h:4222"},
                          {"nats://tok3n@h:4222", "nats://***@h:4222"},
                          {"u:p@h", "***@h"},
                          {"nats://h:4222", "nats://h:4222"},
                          {"tls://a:b@c@h", "tls://***@h"}};
    for (const Case& c : cases) EXPECT_EQ(fleet::RedactUrl(c.url), c.shown);
    EXPECT_EQ(
        fleet::RedactServers("no route to nats://u:secret@h:4222 now", {"nats://u:secret@h:4222"}),
        "no route to nats://***@h:4222 now");
}

TEST(ServerUrl, ListsAreTakenWholeOrRefused) {
    struct Case {
        std::string value;
        std::vector<std::string> servers;  // empty: refused
    };
    const Case cases[] = {
        {"nats://a:4222", {"nats://a:4222"}},
        {"nats://a:1,tls://b:2,c:3", {"nats://a:1", "tls://b:2", "c:3"}},
        {"", {}},
        {"nats://a:1,", {}},
        {"http://a:1", {}},
        {"nats://", {}},
        {"nats://a b:1", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> servers{"before"};
        const std::string problem = fleet::ParseServerList(c.value, &servers);
        EXPECT_EQ(problem.empty(), !c.servers.empty()) << c.value << ": " << problem;
        EXPECT_EQ(servers, c.servers.empty() ? std::vector<std::string>{"before"} : c.servers);
    }
    std::vector<std::string> servers;
    EXPECT_EQ(fleet::ParseServerList("http://u:secret@a", &servers).find("secret"),
              std::string::npos);
}

}  // namespace

namespace {

TEST(WatchList, MachinesAndTheirShortNamesOrEveryMachine) {
    struct Case {
        std::string value;
        std::string says;  // empty: taken
        std::vector<std::string> machines;
        std::map<std::string, std::string> tags;
    };
    const Case cases[] = {
        {"rig1", "", {"rig1"}, {}},
        {"rig1,rig7=R7", "", {"rig1", "rig7"}, {{"rig7", "R7"}}},
        {"rig1=ABCD", "", {"rig1"}, {{"rig1", "ABCD"}}},
        {"rig1=ABCDE", "1 to 4", {}, {}},
        {"rig1=", "1 to 4", {}, {}},
        {"rig1=R.", "letters, digits", {}, {}},
        {"rig.1", "'.'", {}, {}},
        {"rig*", "'*'", {}, {}},
        {"rig1,>", "'>'", {}, {}},
        {"rig 1", "white space", {}, {}},
        {"rig1,", "empty", {}, {}},
        {"", "empty", {}, {}},
    };
    for (const Case& c : cases) {
        fleet::WatchOptions watch;
        const std::string problem = fleet::ParseWatchList(c.value, &watch);
        if (!c.says.empty()) {
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.value << ": " << problem;
            EXPECT_FALSE(watch.Any()) << c.value;
            continue;
        }
        EXPECT_EQ(problem, "") << c.value;
        EXPECT_EQ(watch.machines, c.machines) << c.value;
        EXPECT_EQ(watch.tags, c.tags) << c.value;
        EXPECT_FALSE(watch.everyMachine);
    }
    fleet::WatchOptions every;
    ASSERT_EQ(fleet::ParseWatchList("*", &every), "");
    EXPECT_TRUE(every.Watches("anything"));
    EXPECT_FALSE(every.Watches("a.b"));
    fleet::WatchOptions one;
    ASSERT_EQ(fleet::ParseWatchList("rig1", &one), "");
    EXPECT_TRUE(one.Watches("rig1"));
    EXPECT_FALSE(one.Watches("rig2"));
}

// A plain number counts each module's last lines; anything else is a time, and the later of
// the two forms on a command line holds.
TEST(WatchSince, ANumberCountsLinesAndAnythingElseIsATime) {
    constexpr int64_t kNow = 1'800'000'000LL * 1'000'000'000;
    struct Case {
        std::string value;
        std::optional<uint32_t> lines;
        std::optional<int64_t> since;
        bool valid;
    };
    const Case cases[] = {
        {"1", 1, std::nullopt, true},
        {"250", 250, std::nullopt, true},
        {"99999", 99999, std::nullopt, true},
        {"0", std::nullopt, std::nullopt, false},
        {"100000", std::nullopt, std::nullopt, false},
        {"99999999999999999999", std::nullopt, std::nullopt, false},
        {"15m", std::nullopt, kNow - 15LL * 60 * 1'000'000'000, true},
        {"@1800000000", std::nullopt, kNow, true},
        {"-5", std::nullopt, std::nullopt, false},
        {"5 ", std::nullopt, std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.value + "'");
        fleet::WatchOptions watch;
        const std::string problem = fleet::ParseWatchSince(c.value, kNow, &watch);
        EXPECT_EQ(problem.empty(), c.valid) << problem;
        EXPECT_EQ(watch.lastLines, c.lines);
        EXPECT_EQ(watch.since, c.since);
    }
    fleet::WatchOptions watch;
    ASSERT_EQ(fleet::ParseWatchSince("15m", kNow, &watch), "");
    ASSERT_EQ(fleet::ParseWatchSince("40", kNow, &watch), "");
    EXPECT_EQ(watch.lastLines, 40u);
    EXPECT_FALSE(watch.since);
    ASSERT_EQ(fleet::ParseWatchSince("2h", kNow, &watch), "");
    EXPECT_FALSE(watch.lastLines);
    EXPECT_TRUE(watch.since);
    // A refused value leaves what was there.
    EXPECT_NE(fleet::ParseWatchSince("0", kNow, &watch), "");
    EXPECT_TRUE(watch.since);
    // --watch given after --watch-since keeps it.
    ASSERT_EQ(fleet::ParseWatchSince("7", kNow, &watch), "");
    ASSERT_EQ(fleet::ParseWatchList("rig1", &watch), "");
    EXPECT_EQ(watch.lastLines, 7u);
}

}  // namespace
