// nxbcored --fleet and nxb-fleet as a user runs them: a real core with a real module exports to
// a real NATS server, and nxb-fleet reads the lines back as rows and as a row file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fleet/fleet_exporter.h"
#include "nats_server.h"
#include "nxb_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::NatsServer;

constexpr const char* kNxbFleet = KORVIX_NXB_FLEET_PATH;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(std::vector<std::string> argv) {
    ChildProcess child(std::move(argv), true);
    child.CloseStdin();
    ProgramRun run;
    run.out = child.ReadAll();
    while (auto line = child.ReadErrorLine(1s)) run.err += *line + "\n";
    run.status = child.Wait();
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text column of tail's rows: date, machine, module and text, TAB-separated.
std::vector<std::string> Texts(const std::string& tail) {
    std::vector<std::string> texts;
    for (const std::string& row : Lines(tail)) texts.push_back(row.substr(row.rfind('\t') + 1));
    return texts;
}

std::vector<std::string> Numbered(const std::string& stem, int from, int count) {
    std::vector<std::string> texts;
    for (int i = from; i < from + count; ++i) texts.push_back(stem + std::to_string(i));
    return texts;
}

TEST(FleetPrograms, AModulesLinesReachTheFleetWithoutAMonitorAndReadBack) {
    NatsServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    testsupport::NxbCoreOptions coreOptions;
    coreOptions.arguments = {"--fleet", server.Url(), "--fleet-name", "rig1"};
    testsupport::NxbCore core(coreOptions);
    ASSERT_TRUE(core.Ok()) << core.Error();
    ChildProcess module({testsupport::kNxbEmitPath, "--name", "DEMO", "--description",
                         "demo module", "--category", "Init:start-up:5"});
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(module.WriteLine("hello " + std::to_string(i)));

    ProgramRun tail;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tail = RunProgram({kNxbFleet, "--fleet", server.Url(), "tail", "--host", "rig1"});
        if (Lines(tail.out).size() >= 200) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(tail.status, 0) << tail.err;
    EXPECT_EQ(Texts(tail.out), Numbered("hello ", 0, 200));
    const std::string first = Lines(tail.out)[0];
    EXPECT_NE(first.find("\trig1\tDEMO\thello 0"), std::string::npos) << first;

    const ProgramRun hosts = RunProgram({kNxbFleet, "--fleet", server.Url(), "hosts"});
    ASSERT_EQ(hosts.status, 0) << hosts.err;
    ASSERT_EQ(Lines(hosts.out).size(), 1u) << hosts.out;
    EXPECT_EQ(Lines(hosts.out)[0].rfind("rig1\tDEMO\t", 0), 0u);
    EXPECT_NE(hosts.out.find("\tdemo module"), std::string::npos);
    module.CloseStdin();
    ASSERT_EQ(module.Wait(), 0);

    const std::string file = core.Path("fleet.nxb");
    const ProgramRun exported = RunProgram(
        {kNxbFleet, "--fleet", server.Url(), "export", "--grep", "^hello 1[0-9]$", "-o", file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::ifstream in(file, std::ios::binary);
    const std::string rows((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::string> rowLines = Lines(rows);
    ASSERT_EQ(rowLines.size(), 10u) << rows;
    EXPECT_EQ(rowLines[0].substr(0, 6), "    1\t");
    EXPECT_NE(rowLines[0].find("\trig1:DEMO\thello 10\r"), std::string::npos) << rowLines[0];
    EXPECT_EQ(rowLines[9].substr(0, 6), "   10\t");
}

TEST(FleetPrograms, TailSinceAndUntilGiveExactlyTheLinesOfThePeriod) {
    NatsServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    fleet::FleetOptions options;
    options.servers = {server.Url()};
    options.name = "rig2";
    fleet::FleetExporter exporter(options);
    exporter.Start();
    // One line a second around a fixed moment, so the period's edges fall on lines.
    const int64_t base = 1766000000;
    for (int i = 0; i < 20; ++i)
        exporter.Offer("DEMO", "at " + std::to_string(i), (base + i) * 1000000000LL);
    exporter.Stop();
    ASSERT_EQ(exporter.Counts().delivered, 20u);

    const ProgramRun tail =
        RunProgram({kNxbFleet, "--fleet", server.Url(), "tail", "--since",
                    "@" + std::to_string(base + 5), "--until", "@" + std::to_string(base + 12)});
    ASSERT_EQ(tail.status, 0) << tail.err;
    EXPECT_EQ(Texts(tail.out), Numbered("at ", 5, 7));
    const ProgramRun other =
        RunProgram({kNxbFleet, "--fleet", server.Url(), "tail", "--host", "rig1"});
    EXPECT_EQ(other.out, "");
}

TEST(FleetPrograms, MistakesOnTheCommandLineAreRefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> argv;
        std::string says;
    };
    const Case cases[] = {
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "nats://127.0.0.1:1",
          "--fleet-name", "rig.1"},
         "'.'"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "nats://127.0.0.1:1",
          "--fleet-name", "rig*"},
         "'*'"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "nats://127.0.0.1:1",
          "--fleet-name", ">"},
         "'>'"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "nats://127.0.0.1:1",
          "--fleet-name", "rig 1"},
         "white space"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "nats://127.0.0.1:1",
          "--fleet-name", ""},
         "empty"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet-name", "rig1"}, "need --fleet"},
        {{testsupport::kNxbcoredPath, "--foreground", "--fleet", "http://u:secret@h"}, "***@h"},
        {{kNxbFleet, "tail", "--since", "yesterday"}, "--since"},
        {{kNxbFleet, "export"}, "export needs -o FILE"},
        {{kNxbFleet, "hosts", "--follow"}, "--follow is for tail"},
        {{kNxbFleet, "tail", "--grep", "("}, "no regular expression"},
        {{kNxbFleet, "watch"}, "neither hosts, tail nor export"},
        {{kNxbFleet, "--bogus"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(c.argv);
        EXPECT_EQ(run.status, 2) << c.argv.back();
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
    }
}

TEST(FleetPrograms, ACoreWhoseFleetIsAwayServesItsModulesAndSendsTheLinesLater) {
    testsupport::NatsServerOptions serverOptions;
    serverOptions.port = testsupport::FreeLocalPort();
    NatsServer server(serverOptions);
    testsupport::NxbCoreOptions coreOptions;
    coreOptions.arguments = {"--fleet", server.Url(), "--fleet-name", "rig3"};
    testsupport::NxbCore core(coreOptions);
    ASSERT_TRUE(core.Ok()) << core.Error();
    ChildProcess module({testsupport::kNxbEmitPath, "--name", "DEMO"});
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(module.WriteLine("later " + std::to_string(i)));
    module.CloseStdin();
    // The module ends only once the core took its lines: the absent fleet held nothing up.
    ASSERT_EQ(module.Wait(), 0);

    ASSERT_TRUE(server.Start()) << server.Log();
    ProgramRun tail;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tail = RunProgram({kNxbFleet, "--fleet", server.Url(), "tail"});
        if (Lines(tail.out).size() >= 50) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(Texts(tail.out), Numbered("later ", 0, 50)) << tail.err;
    EXPECT_EQ(core.Stop(), 0);
}

}  // namespace
