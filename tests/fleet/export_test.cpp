// The exporter against real NATS servers with JetStream: every line offered is either read
// back from the stream or counted in a loss line, through outages, a full spool, a refused
// login and a lost cluster node.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

#include "fleet/fleet_exporter.h"
#include "fleet/fleet_reader.h"
#include "fleet/fleet_subjects.h"
#include "nats_server.h"

namespace {

using namespace std::chrono_literals;
using testsupport::NatsCluster;
using testsupport::NatsServer;

fleet::FleetOptions Options(const std::string& urls, const std::string& name = "rig1") {
    fleet::FleetOptions options;
    EXPECT_EQ(fleet::ParseServerList(urls, &options.servers), "");
    options.name = name;
    return options;
}

// Retries come quickly so that the tests do not wait long for a server that returns.
fleet::ExporterTuning QuickTuning() {
    fleet::ExporterTuning tuning;
    tuning.ackWait = 5000ms;  // a loaded machine answers late, and that is no outage
    tuning.connectTimeout = 1000ms;
    tuning.firstRetry = 50ms;
    tuning.longestRetry = 300ms;
    tuning.drainOnStop = 20s;
    return tuning;
}

// What the stream holds, as the readers see it.
struct ReadBack {
    std::map<std::string, std::vector<std::string>> texts;  // module -> texts in order
    uint64_t lines = 0;                                     // traced lines, loss lines left out
    uint64_t lost = 0;
    std::vector<std::string> lossLines;
    std::vector<fleet::ModuleSighting> modules;
};

std::optional<ReadBack> TryRead(const std::string& urls, const fleet::LineQuery& query,
                                bool withModules = true) {
    fleet::FleetConnection connection(Options(urls));
    ReadBack back;
    if (!connection.Open(5000ms, fleet::FleetConnection::Use::kRead).empty()) return std::nullopt;
    fleet::FleetReader reader(connection);
    const std::string problem = reader.ReadLines(query, [&back](const fleet::LineBatch& batch) {
        back.lost += batch.lost;
        for (const fleet::FleetLine& line : batch.lines) {
            if (batch.lost != 0) {
                back.lossLines.push_back(line.text);
                continue;
            }
            ++back.lines;
            back.texts[batch.module].push_back(line.text);
        }
    });
    if (!problem.empty()) return std::nullopt;
    if (withModules && !reader.Modules(&back.modules).empty()) return std::nullopt;
    return back;
}

ReadBack Read(const std::string& urls, const fleet::LineQuery& query = {},
              bool withModules = true) {
    std::optional<ReadBack> back = TryRead(urls, query, withModules);
    EXPECT_TRUE(back.has_value());
    return back.value_or(ReadBack{});
}

// A file that stands for standard error, so that the tests can count the exporter's messages.
class Messages {
  public:
    Messages() : file_(std::tmpfile()) {}
    ~Messages() { std::fclose(file_); }
    std::FILE* File() const { return file_; }
    std::vector<std::string> Lines() const {
        std::fflush(file_);
        std::rewind(file_);
        std::vector<std::string> lines;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, file_)) lines.emplace_back(buffer);
        std::fseek(file_, 0, SEEK_END);
        return lines;
    }

  private:
    std::FILE* file_;
};

void OfferLines(fleet::FleetExporter& exporter, const std::string& module, int from, int count) {
    for (int i = from; i < from + count; ++i)
        exporter.Offer(module, module + " line " + std::to_string(i), fleet::UtcNanosecondsNow());
}

std::vector<std::string> Expected(const std::string& module, int from, int count) {
    std::vector<std::string> texts;
    for (int i = from; i < from + count; ++i)
        texts.push_back(module + " line " + std::to_string(i));
    return texts;
}

// The number a line of OfferLines ends with.
int LineNumber(const std::string& text) {
    return std::stoi(text.substr(text.rfind(' ') + 1));
}

// Polls until done() holds; the bound is generous, only a fault makes a test wait that long.
template <class Done>
bool Eventually(Done done) {
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(FleetExport, EveryLineArrivesInOrderPerModuleWithTheModuleTable) {
    NatsServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    Messages messages;
    fleet::FleetExporter exporter(Options(server.Url()), QuickTuning(), messages.File());
    exporter.Start();
    fleet::FleetModule demo{
        "rig1", "DEMO", "demo module", true, {{"Init", "start", true, 7}}, {{"Reset", "resets"}}};
    exporter.UpdateModule("DEMO", demo);
    exporter.UpdateModule("GONE", fleet::FleetModule{"rig1", "GONE", "", true, {}, {}});
    exporter.UpdateModule("GONE", std::nullopt);
    std::thread other([&exporter] { OfferLines(exporter, "a.b", 0, 3000); });
    OfferLines(exporter, "DEMO", 0, 3000);
    other.join();
    exporter.Stop();

    EXPECT_EQ(exporter.Counts().offered, 6000u);
    EXPECT_EQ(exporter.Counts().delivered, 6000u);
    EXPECT_EQ(exporter.Counts().lost, 0u);
    EXPECT_TRUE(messages.Lines().empty());
    const ReadBack back = Read(server.Url());
    EXPECT_EQ(back.texts.at("DEMO"), Expected("DEMO", 0, 3000));
    EXPECT_EQ(back.texts.at("a.b"), Expected("a.b", 0, 3000));
    EXPECT_EQ(back.lost, 0u);
    ASSERT_EQ(back.modules.size(), 1u);
    EXPECT_EQ(back.modules[0].module, demo);
    EXPECT_TRUE(back.modules[0].lastLine.has_value());
}

TEST(FleetExport, AFleetThatIsAwayIsReportedOnceAndGetsTheLinesWhenItReturns) {
    NatsServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    Messages messages;
    fleet::FleetExporter exporter(Options(server.Url()), QuickTuning(), messages.File());
    exporter.Start();
    OfferLines(exporter, "DEMO", 0, 1000);
    ASSERT_TRUE(Eventually([&] { return exporter.Counts().delivered == 1000; }));

    server.Stop();
    for (int second = 0; second < 5; ++second) {
        OfferLines(exporter, "DEMO", 1000 + second * 200, 200);
        std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(server.Start()) << server.Log();
    ASSERT_TRUE(Eventually([&] { return exporter.Counts().delivered == 2000; }))
        << exporter.Counts().delivered;
    exporter.Stop();

    const std::vector<std::string> lines = messages.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("fleet: cannot reach " + server.Url() + " as rig1: ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "fleet: reached " + server.Url() + " again\n");
    const ReadBack back = Read(server.Url());
    EXPECT_EQ(back.texts.at("DEMO"), Expected("DEMO", 0, 2000));
    EXPECT_EQ(exporter.Counts().lost, 0u);
}

TEST(FleetExport, AFullSpoolDropsTheOldestAndTheLossLineCountsThemExactly) {
    testsupport::NatsServerOptions serverOptions;
    serverOptions.port = testsupport::FreeLocalPort();
    NatsServer server(serverOptions);
    Messages messages;
    fleet::ExporterTuning tuning = QuickTuning();
    tuning.spoolBytes = 8 * 1024;
    tuning.batchBytes = 1024;
    fleet::FleetExporter exporter(Options(server.Url()), tuning, messages.File());
    exporter.Start();
    OfferLines(exporter, "DEMO", 0, 5000);
    ASSERT_TRUE(Eventually([&] { return exporter.Counts().lost > 0; }));

    ASSERT_TRUE(server.Start()) << server.Log();
    ASSERT_TRUE(Eventually([&] {
        const fleet::ExporterCounts counts = exporter.Counts();
        return counts.delivered + counts.lost == 5000;
    })) << exporter.Counts().offered
        << " offered, " << exporter.Counts().delivered << " delivered, " << exporter.Counts().lost
        << " lost, " << (messages.Lines().empty() ? "" : messages.Lines().back());
    exporter.Stop();

    const fleet::ExporterCounts counts = exporter.Counts();
    EXPECT_GT(counts.delivered, 0u);
    const ReadBack back = Read(server.Url());
    EXPECT_EQ(back.lines, counts.delivered);
    EXPECT_EQ(back.lost, counts.lost);
    // The spool keeps the newest batches: what arrives keeps its order and ends with the last
    // line traced. An exporter that is still batching when the server returns may drop in more
    // than one stretch; each stretch is said by a loss line, and together they say every line.
    const std::vector<std::string>& texts = back.texts.at("DEMO");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "DEMO line 4999");
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
        return LineNumber(a) < LineNumber(b);
    }));
    ASSERT_FALSE(back.lossLines.empty());
    uint64_t said = 0;
    static const std::regex lossText(R"(.* UTC (\d+) trace lines lost)");
    for (const std::string& line : back.lossLines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, lossText)) << line;
        said += std::stoull(m[1].str());
    }
    EXPECT_EQ(said, counts.lost);
    EXPECT_EQ(messages.Lines().size(), 2u);
}

TEST(FleetExport, AWrongPasswordIsOneClearMessageWithoutThePassword) {
    testsupport::NatsServerOptions serverOptions;
    serverOptions.user = "rig";
    serverOptions.password = "right-pw";
    NatsServer server(serverOptions);
    ASSERT_TRUE(server.Start()) << server.Log();
    const std::string url = "nats://rig:wrong-pw@127.0.0.1:" + std::to_string(server.Port());
    Messages messages;
    fleet::ExporterTuning tuning = QuickTuning();
    tuning.drainOnStop = 0ms;
    fleet::FleetExporter exporter(Options(url), tuning, messages.File());
    exporter.Start();
    OfferLines(exporter, "DEMO", 0, 100);
    std::this_thread::sleep_for(1500ms);  // several attempts, each refused
    const std::vector<std::string> lines = messages.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nats://***@127.0.0.1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("uthorization"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("wrong-pw"), std::string::npos) << lines[0];
    EXPECT_EQ(exporter.Counts().delivered, 0u);

    const std::string right = "nats://rig:right-pw@127.0.0.1:" + std::to_string(server.Port());
    fleet::FleetExporter good(Options(right), QuickTuning(), messages.File());
    good.Start();
    OfferLines(good, "DEMO", 0, 100);
    good.Stop();
    EXPECT_EQ(good.Counts().delivered, 100u);
}

TEST(FleetExport, ACallerOfOfferNeverWaitsAndAFullHandOverCountsItsLoss) {
    fleet::ExporterTuning tuning = QuickTuning();
    tuning.handOverBytes = 100;
    tuning.drainOnStop = 0ms;
    Messages messages;
    // The exporter's thread is not started, so nothing takes lines from the hand-over.
    fleet::FleetExporter exporter(Options("nats://127.0.0.1:1"), tuning, messages.File());
    for (int i = 0; i < 25; ++i) exporter.Offer("DEMO", "ten bytes", 0);  // with its NUL
    EXPECT_EQ(exporter.Counts().offered, 25u);
    EXPECT_EQ(exporter.Counts().lost, 15u);
}

TEST(FleetExport, AClusterThatLosesANodeUnderAFloodLosesNoLine) {
    NatsCluster cluster;
    ASSERT_TRUE(cluster.Start()) << cluster.Node(0).Log();
    fleet::FleetOptions options = Options(cluster.Urls());
    options.limits.replicas = 3;
    Messages messages;
    fleet::FleetExporter exporter(options, QuickTuning(), messages.File());
    // JetStream needs a moment to elect its leaders after the cluster formed.
    ASSERT_TRUE(Eventually([&] {
        fleet::FleetConnection probe(options);
        return probe.Open(2000ms).empty();
    }));
    exporter.Start();
    std::atomic<int> offered = 0;
    std::thread flood([&] {
        for (int round = 0; round < 40; ++round) {
            OfferLines(exporter, "DEMO", round * 2500, 2500);
            offered += 2500;
            std::this_thread::sleep_for(25ms);
        }
    });
    ASSERT_TRUE(Eventually([&] { return offered >= 30000; }));
    cluster.Node(1).Stop();
    flood.join();
    exporter.Stop();

    const fleet::ExporterCounts counts = exporter.Counts();
    EXPECT_EQ(counts.delivered + counts.lost, 100000u);
    EXPECT_EQ(counts.lost, 0u);
    // The cluster elects new leaders after the loss of a node; until then a reader's
    // consumer may not come about, and the read is tried again.
    const std::string urls = cluster.Node(0).Url() + "," + cluster.Node(2).Url();
    std::optional<ReadBack> read;
    ASSERT_TRUE(Eventually([&] { return (read = TryRead(urls, {}, false)).has_value(); }));
    const ReadBack& back = *read;
    EXPECT_EQ(back.lines, counts.delivered);
    EXPECT_EQ(back.lost, counts.lost);
    EXPECT_EQ(back.texts.at("DEMO"), Expected("DEMO", 0, 100000));
}

}  // namespace
