// Cores that watch other machines: rig1 and rig2 export their modules' lines to a real NATS
// server, a third core imports them as proxy modules, and korvix-console on that core shows and
// lists them as it would local modules.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "fleet/control_request.h"
#include "fleet/fleet_exporter.h"
#include "fleet/fleet_reader.h"
#include "nats_server.h"
#include "nxb_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::NatsServer;
using testsupport::NxbCore;

constexpr const char* kConsole = KORVIX_CONSOLE_PATH;
constexpr const char* kRefreshed = "List of Modules has been refreshed.";

struct Row {
    std::string module;
    std::string text;
};

// A printed row: number, time, module and text, TAB-separated.
std::optional<Row> ParseRow(const std::string& line) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    const size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
    if (third == std::string::npos) return std::nullopt;
    return Row{line.substr(second + 1, third - second - 1), line.substr(third + 1)};
}

// The lines a loss row of the core reports. NXB is no module, so the whole line may stand in
// the text column.
uint64_t LostIn(const Row& row) {
    static const std::regex lossText(R"((?:NXB \S+ )?(?:\S+ )?(\d+) trace lines lost)");
    std::smatch m;
    if ((row.module == "NXB" || row.module.empty()) && std::regex_match(row.text, m, lossText))
        return std::stoull(m[1].str());
    return 0;
}

// The text of a line of the core's own (NXB is no module, so the whole line may stand in the text
// column), or nothing for any other row.
std::optional<std::string> CoreLineText(const Row& row) {
    if (row.module == "NXB") return row.text;
    if (!row.module.empty() || !row.text.starts_with("NXB ")) return std::nullopt;
    const size_t time = row.text.find(' ', 4);
    if (time == std::string::npos) return std::nullopt;
    return row.text.substr(time + 1);
}

// The text of a row of module: the monitor shows a line whose module it does not know yet
// (lines may come before it reads the module list again) whole in the text column.
std::optional<std::string> TextOf(const Row& row, const std::string& module) {
    if (row.module == module) return row.text;
    if (!row.module.empty() || !row.text.starts_with(module + ' ')) return std::nullopt;
    const size_t time = row.text.find(' ', module.size() + 1);
    if (time == std::string::npos) return std::nullopt;
    return row.text.substr(time + 1);
}

class FleetWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvix-watch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtimeDir_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        ASSERT_TRUE(server_.Start()) << server_.Log();
    }
    void TearDown() override {
        console_.reset();
        modules_.clear();
        cores_.clear();
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(runtimeDir_);
    }

    NxbCore& StartCore(const std::string& name, std::vector<std::string> more = {}) {
        testsupport::NxbCoreOptions options;
        options.arguments = {"--fleet", server_.Url(), "--fleet-name", name};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        cores_.push_back(std::make_unique<NxbCore>(options));
        EXPECT_TRUE(cores_.back()->Ok()) << cores_.back()->Error();
        return *cores_.back();
    }
    // A program that finds the given core, however many cores the test runs.
    static std::vector<std::string> On(const NxbCore& core, std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"/usr/bin/env", "NXB_DIR=" + core.Directory()});
        return argv;
    }
    ChildProcess& StartModule(const NxbCore& core, const std::string& name) {
        modules_.push_back(std::make_unique<ChildProcess>(
            On(core, {testsupport::kNxbEmitPath, "--name", name, "--description", "demo module",
                      "--category", "C1:first category:5", "--acknowledge"})));
        return *modules_.back();
    }
    void StartConsole(const NxbCore& core) {
        console_ = std::make_unique<ChildProcess>(On(core, {kConsole}), true);
    }

    std::optional<Row> NextRow() {
        while (auto line = console_->ReadLine()) {
            seen_ += *line + "\n";
            std::optional<Row> row = ParseRow(*line);
            if (!row) continue;
            if (auto text = CoreLineText(*row)) coreLines_.push_back(*text);
            return row;
        }
        return std::nullopt;
    }
    // Whether the core has said a line that begins with start, reading on until it has.
    bool CoreSaid(const std::string& start) {
        const auto said = [&] {
            return std::any_of(coreLines_.begin(), coreLines_.end(),
                               [&](const std::string& line) { return line.starts_with(start); });
        };
        while (!said())
            if (!NextRow()) return false;
        return true;
    }
    // The rows that a command line adds, up to the answer to the empty line sent after it; the
    // core's own lines, which may come at any time, are left out.
    std::vector<std::string> RowsOfCommand(const std::string& line) {
        console_->WriteLine(line);
        console_->WriteLine("");
        std::vector<std::string> texts;
        bool echoed = false;
        while (auto row = NextRow()) {
            if (!echoed) {
                echoed = row->text == line;
                continue;
            }
            if (row->text == kRefreshed) break;
            if (!CoreLineText(*row)) texts.push_back(row->text);
        }
        return texts;
    }
    bool WaitUntilListed(const std::string& name) {
        for (int attempt = 0; attempt < 300; ++attempt) {
            const auto rows = RowsOfCommand(name);
            if (!rows.empty() && rows.front() == "-- CATEGORIES --") return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The lines of the machine that the fleet's stream holds.
    size_t StoredLines(const std::string& machine) {
        fleet::FleetOptions options;
        options.servers = {server_.Url()};
        fleet::FleetConnection connection(options);
        if (!connection.Open(5s, fleet::FleetConnection::Use::kRead).empty()) return 0;
        fleet::LineQuery query;
        query.machine = machine;
        size_t lines = 0;
        fleet::FleetReader(connection).ReadLines(query, [&lines](const fleet::LineBatch& batch) {
            lines += batch.lines.size();
        });
        return lines;
    }
    // Whether the stream comes to hold exactly these many lines of the machine.
    bool WaitUntilStored(const std::string& machine, size_t lines) {
        for (int attempt = 0; attempt < 200 && StoredLines(machine) < lines; ++attempt)
            std::this_thread::sleep_for(50ms);
        return StoredLines(machine) == lines;
    }
    // The text of the next row of module.
    std::optional<std::string> NextTextOf(const std::string& module) {
        while (const std::optional<Row> row = NextRow())
            if (auto text = TextOf(*row, module)) return text;
        return std::nullopt;
    }

    NatsServer server_;
    std::string runtimeDir_;
    std::vector<std::unique_ptr<NxbCore>> cores_;
    std::vector<std::unique_ptr<ChildProcess>> modules_;
    std::unique_ptr<ChildProcess> console_;
    std::string seen_;
    std::vector<std::string> coreLines_;
};

TEST_F(FleetWatchTest, LinesOfTwoMachinesReachTheWatchingConsoleInOrderAndNoneIsMissing) {
    NxbCore& rig1 = StartCore("rig1");
    NxbCore& rig2 = StartCore("rig2");
    ChildProcess& demo1 = StartModule(rig1, "DEMO");
    ChildProcess& demo2 = StartModule(rig2, "DEMO");
    NxbCore& desk = StartCore("desk", {"--watch", "rig1,rig2=Q2"});
    StartConsole(desk);
    ASSERT_TRUE(WaitUntilListed("R1DEM")) << seen_;
    ASSERT_TRUE(WaitUntilListed("Q2DEM")) << seen_;
    EXPECT_EQ(RowsOfCommand("R1DEM"),
              (std::vector<std::string>{"-- CATEGORIES --", "C1   (first category)   [5]",
                                        "-- ACTIONS --", "There are no actions"}));

    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(demo1.WriteLine("one " + std::to_string(i)));
        ASSERT_TRUE(demo2.WriteLine("two " + std::to_string(i)));
    }
    std::map<std::string, std::vector<int>> numbers;
    uint64_t lost = 0;
    while (numbers["R1DEM"].size() + numbers["Q2DEM"].size() + lost < 2 * kLines) {
        const std::optional<Row> row = NextRow();
        ASSERT_TRUE(row) << seen_.substr(seen_.size() > 4000 ? seen_.size() - 4000 : 0);
        lost += LostIn(*row);
        if (row->module == "R1DEM" || row->module == "Q2DEM")
            numbers[row->module].push_back(std::stoi(row->text.substr(4)));
    }
    EXPECT_EQ(lost, 0u);
    for (const auto& [module, seen] : numbers) {
        for (size_t i = 1; i < seen.size(); ++i)
            ASSERT_LT(seen[i - 1], seen[i]) << module << " out of order at " << i;
        EXPECT_EQ(seen.size(), size_t(kLines)) << module;
    }
}

TEST_F(FleetWatchTest, LinesLostOnTheExportingSideArriveAsTheWatchersLossLine) {
    NxbCore& desk = StartCore("desk", {"--watch", "rig9"});
    fleet::FleetOptions options;
    options.servers = {server_.Url()};
    options.name = "rig9";
    fleet::ExporterTuning tuning;
    tuning.handOverBytes = 2048;
    fleet::FleetExporter exporter(options, tuning);
    fleet::FleetModule module;
    module.machine = "rig9";
    module.name = "LOSSY";
    exporter.UpdateModule("LOSSY", module);
    exporter.Start();
    StartConsole(desk);
    ASSERT_TRUE(WaitUntilListed("R9LOS")) << seen_;

    constexpr uint64_t kLines = 20000;
    for (uint64_t i = 0; i < kLines; ++i)
        exporter.Offer("LOSSY", "line " + std::to_string(i), fleet::UtcNanosecondsNow());
    exporter.Stop();
    ASSERT_GT(exporter.Counts().lost, 0u);
    uint64_t delivered = 0;
    uint64_t lost = 0;
    while (delivered + lost < kLines) {
        const std::optional<Row> row = NextRow();
        ASSERT_TRUE(row) << delivered << " delivered, " << lost << " lost";
        lost += LostIn(*row);
        if (row->module == "R9LOS") ++delivered;
    }
    EXPECT_EQ(lost, exporter.Counts().lost);
    EXPECT_EQ(delivered, exporter.Counts().delivered);
}

// A watching core holds lines for a monitor that falls behind only up to its queue's bound;
// what it drops beyond that reaches the monitor as a loss line, counted exactly.
TEST_F(FleetWatchTest, LinesTheWatchingCoreCannotHoldForItsMonitorAreCountedExactly) {
    NxbCore& desk = StartCore("desk", {"--watch", "rig8"});
    fleet::FleetOptions options;
    options.servers = {server_.Url()};
    options.name = "rig8";
    fleet::ExporterTuning tuning;
    tuning.drainOnStop = 120s;  // everything offered is sent before Stop() returns
    fleet::FleetExporter exporter(options, tuning);
    fleet::FleetModule module;
    module.machine = "rig8";
    module.name = "BIG";
    exporter.UpdateModule("BIG", module);
    exporter.Start();
    StartConsole(desk);
    ASSERT_TRUE(WaitUntilListed("R8BIG")) << seen_;

    // Nothing reads the console meanwhile, so it stops taking blocks once its output pipe is
    // full, and the core's queue of 8 MiB gets twice as much.
    constexpr uint64_t kLines = 16000;
    const std::string filler(1000, 'x');
    for (uint64_t i = 0; i < kLines; ++i)
        exporter.Offer("BIG", std::to_string(i) + " " + filler, fleet::UtcNanosecondsNow());
    exporter.Stop();
    ASSERT_EQ(exporter.Counts().delivered + exporter.Counts().lost, kLines);
    uint64_t delivered = 0;
    uint64_t lost = 0;
    long last = -1;
    while (delivered + lost < kLines) {
        const std::optional<Row> row = NextRow();
        ASSERT_TRUE(row) << delivered << " delivered, " << lost << " lost";
        lost += LostIn(*row);
        const std::optional<std::string> text = TextOf(*row, "R8BIG");
        if (!text) continue;
        const long number = std::stol(*text);
        EXPECT_GT(number, last);
        last = number;
        ++delivered;
    }
    EXPECT_EQ(delivered + lost, kLines);
    EXPECT_GT(lost, 0u);
}

// The replayed lines reach the core before its monitor starts: they come in the monitor's first
// block, which must wait for the monitor's view rather than be dropped.
TEST_F(FleetWatchTest, WatchSinceReplaysTheLinesBeforeTheLiveOnes) {
    NxbCore& rig1 = StartCore("rig1");
    ChildProcess& demo = StartModule(rig1, "DEMO");
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(demo.WriteLine("old " + std::to_string(i)));
    ASSERT_TRUE(WaitUntilStored("rig1", 30));
    NxbCore& desk = StartCore("desk", {"--watch", "rig1", "--watch-since", "10m"});
    StartConsole(desk);
    std::vector<std::string> texts;
    while (texts.size() < 30) {
        const std::optional<Row> row = NextRow();
        ASSERT_TRUE(row) << seen_;
        if (auto text = TextOf(*row, "R1DEM")) texts.push_back(*text);
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(texts[size_t(i)], "old " + std::to_string(i));
    ASSERT_TRUE(demo.WriteLine("new"));
    const std::optional<Row> live = NextRow();
    ASSERT_TRUE(live) << seen_;
    EXPECT_EQ(TextOf(*live, "R1DEM"), "new");
}

// A number replays each module's newest lines, so many of each, in order, before the live ones.
TEST_F(FleetWatchTest, WatchSinceANumberReplaysTheLastLinesOfEachModule) {
    NxbCore& rig1 = StartCore("rig1");
    ChildProcess& demo = StartModule(rig1, "DEMO");
    ChildProcess& other = StartModule(rig1, "OTHER");
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(demo.WriteLine("old " + std::to_string(i)));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(other.WriteLine("other " + std::to_string(i)));
    ASSERT_TRUE(WaitUntilStored("rig1", 33));
    NxbCore& desk = StartCore("desk", {"--watch", "rig1", "--watch-since", "10"});
    StartConsole(desk);
    std::vector<std::string> demoTexts, otherTexts;
    while (demoTexts.size() < 10 || otherTexts.size() < 3) {
        const std::optional<Row> row = NextRow();
        ASSERT_TRUE(row) << seen_;
        if (auto text = TextOf(*row, "R1DEM")) demoTexts.push_back(*text);
        if (auto text = TextOf(*row, "R1OTH")) otherTexts.push_back(*text);
    }
    std::vector<std::string> newest;
    for (int i = 20; i < 30; ++i) newest.push_back("old " + std::to_string(i));
    EXPECT_EQ(demoTexts, newest);
    EXPECT_EQ(otherTexts, (std::vector<std::string>{"other 0", "other 1", "other 2"}));
    ASSERT_TRUE(demo.WriteLine("new"));
    EXPECT_EQ(NextTextOf("R1DEM"), "new") << seen_;
}

// The module's next line on standard output that starts with prefix.
std::optional<std::string> ModuleSays(ChildProcess& module, const std::string& prefix) {
    while (auto line = module.ReadLine())
        if (line->starts_with(prefix)) return line;
    return std::nullopt;
}

TEST_F(FleetWatchTest, ASwitchAtTheWatchingConsoleReachesTheOwnerOnlyWhereItAllowsControl) {
    NxbCore& rig1 = StartCore("rig1", {"--fleet-allow-control"});
    NxbCore& rig2 = StartCore("rig2");
    ChildProcess& demo1 = StartModule(rig1, "DEMO");
    ChildProcess& demo2 = StartModule(rig2, "DEMO");
    NxbCore& desk = StartCore("desk", {"--watch", "*"});
    StartConsole(desk);
    ASSERT_TRUE(WaitUntilListed("R1DEM")) << seen_;
    ASSERT_TRUE(WaitUntilListed("R2DEM")) << seen_;

    EXPECT_EQ(RowsOfCommand("R1DEM C1 4"),
              std::vector<std::string>{"R1DEM: Set \"C1\"  (first category) to 4"});
    EXPECT_EQ(ModuleSays(demo1, "CATEGORY"), "CATEGORY C1 1 4");
    EXPECT_EQ(RowsOfCommand("R1DEM C1"), std::vector<std::string>{});
    EXPECT_EQ(ModuleSays(demo1, "CATEGORY"), "CATEGORY C1 0 4");

    // A refusal fails the request alone: the link stays up, so it is neither lost nor restored.
    EXPECT_EQ(RowsOfCommand("R2DEM C1 4"),
              std::vector<std::string>{"Failed: Setting C1 first category to 4"})
        << seen_;
    ASSERT_TRUE(WaitUntilListed("R2DEM")) << seen_;
    EXPECT_EQ(RowsOfCommand("R2DEM"),
              (std::vector<std::string>{"-- CATEGORIES --", "C1   (first category)   [5]",
                                        "-- ACTIONS --", "There are no actions"}))
        << seen_;
    // rig2's module was never told: its next output is the line traced after the attempt.
    ASSERT_TRUE(demo2.WriteLine("still at 5"));
    const std::optional<Row> row = [this] {
        for (std::optional<Row> r = NextRow(); r; r = NextRow())
            if (r->module == "R2DEM") return r;
        return std::optional<Row>();
    }();
    ASSERT_TRUE(row) << seen_;
    EXPECT_EQ(row->text, "still at 5");
    EXPECT_EQ(seen_.find("Connection to NXB has been"), std::string::npos) << seen_;
}

// A level for every module: the local module and the machine that allows control take it, the
// one that refuses keeps its level, and the request stands for the others.
TEST_F(FleetWatchTest, AGlobalLevelReachesEveryModuleThatMayBeSwitchedAndTheRefusalIsSaid) {
    NxbCore& rig1 = StartCore("rig1", {"--fleet-allow-control"});
    NxbCore& rig2 = StartCore("rig2");
    ChildProcess& demo1 = StartModule(rig1, "DEMO");
    StartModule(rig2, "DEMO");
    NxbCore& desk = StartCore("desk", {"--watch", "*"});
    ChildProcess& local = StartModule(desk, "LOCAL");
    StartConsole(desk);
    ASSERT_TRUE(WaitUntilListed("LOCAL")) << seen_;
    ASSERT_TRUE(WaitUntilListed("R1DEM")) << seen_;
    ASSERT_TRUE(WaitUntilListed("R2DEM")) << seen_;

    EXPECT_EQ(RowsOfCommand(".level 4"),
              std::vector<std::string>{"All drivers have been set to level: 4"})
        << seen_;
    EXPECT_EQ(ModuleSays(local, "CATEGORY"), "CATEGORY C1 1 4");
    EXPECT_EQ(ModuleSays(demo1, "CATEGORY"), "CATEGORY C1 1 4");
    EXPECT_TRUE(CoreSaid("a switch of rig2:DEMO failed: this machine does not allow fleet control"))
        << seen_;
    // The proxy shows the level its module kept, and the monitor's link stayed whole.
    EXPECT_EQ(RowsOfCommand("R2DEM"),
              (std::vector<std::string>{"-- CATEGORIES --", "C1   (first category)   [5]",
                                        "-- ACTIONS --", "There are no actions"}))
        << seen_;
    EXPECT_EQ(seen_.find("Connection to NXB has been lost"), std::string::npos) << seen_;
}

// What a machine of the fleet may ask of another: only the device operations on a module of
// that machine, named by a valid name.
TEST_F(FleetWatchTest, ARemoteRequestDoesOnlyTheDeviceOperationsOnTheNamedModule) {
    NxbCore& rig1 = StartCore("rig1", {"--fleet-allow-control", "--watch", "rig2"});
    NxbCore& rig2 = StartCore("rig2");
    ChildProcess& demo = StartModule(rig1, "DEMO");
    StartModule(rig2, "OTHER");
    StartConsole(rig1);
    ASSERT_TRUE(WaitUntilListed("DEMO")) << seen_;
    ASSERT_TRUE(WaitUntilListed("R2OTH")) << seen_;

    fleet::FleetOptions options;
    options.servers = {server_.Url()};
    fleet::FleetConnection connection(options);
    ASSERT_EQ(connection.Open(5s, fleet::FleetConnection::Use::kRead), "");
    const auto ask = [&connection](const std::string& bytes) {
        natsMsg* reply = nullptr;
        if (natsConnection_Request(&reply, connection.Connection(), "nxb.control.rig1",
                                   bytes.data(), int(bytes.size()), 5000) != NATS_OK)
            return std::string("<no answer>");
        std::string text(natsMsg_GetData(reply), size_t(natsMsg_GetDataLength(reply)));
        natsMsg_Destroy(reply);
        return text;
    };
    const auto level = [](const std::string& module, uint32_t index, int to) {
        fleet::ControlRequest request;
        request.module = module;
        fleet::ControlOperation operation;
        operation.kind = fleet::ControlOperation::Kind::kCategory;
        operation.index = index;
        operation.on = to != 0;
        operation.level = to;
        request.operations = {operation};
        return fleet::EncodeControlRequest(request);
    };
    struct Case {
        std::string bytes;
        std::string answer;
    };
    std::string badKind = level("DEMO", 0, 3);
    badKind[4 + 1 + 1 + 4 + 2] = 9;
    std::string overlong = level("DEMO", 0, 3);
    overlong[4 + 1 + 1 + 4] = char(0xff);
    const Case cases[] = {
        {level("A.B", 0, 3), "refused: the module name holds"},
        {level("*", 0, 3), "refused: the module name holds"},
        {level(">", 0, 3), "refused: the module name holds"},
        {level("D MO", 0, 3), "refused: the module name holds"},
        {level("DEMOXY", 0, 3), "refused: a module name of 1 to 5"},
        {level("NOSUC", 0, 3), "refused: no module \"NOSUC\" runs on this machine"},
        {level("R2OTH", 0, 3), "refused: no module \"R2OTH\" runs on this machine"},
        {level("DEMO", 1, 3), "refused: no such category"},
        {level("DEMO", 0, 11), "refused: a level outside 0..10"},
        {badKind, "refused: an unknown operation"},
        {overlong, "refused: a cut or overlong control request"},
        {"../../etc/passwd", "refused: not a control request of this version"},
        {level("demo", 0, 3), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.bytes).substr(0, c.answer.size()), c.answer);
    // Only the last request reached the module.
    EXPECT_EQ(ModuleSays(demo, "CATEGORY"), "CATEGORY C1 1 3");
}

}  // namespace
