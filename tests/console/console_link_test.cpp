// korvix-console across changes of the core it is linked to: modules that register after the
// console started, and a core killed and started again while modules trace.
#include <signal.h>

#include <cinttypes>
#include <regex>
#include <thread>

#include "console_fixture.h"

namespace consoletest {
namespace {

constexpr const char* kLinkLostText = "Connection to NXB has been lost.";
constexpr const char* kLinkBackText = "Connection to NXB has been restored.";
constexpr const char* kReportSeparator =
    "--------------------------------------------------------------";

// What the console printed of one module: its rows and the lines the core reported lost.
struct Tally {
    explicit Tally(std::string name, const std::vector<std::string>& printed) : module(name) {
        for (const std::string& line : printed)
            if (auto row = ParseRow(line)) Count(*row);
    }
    std::string module;
    uint64_t delivered = 0;
    uint64_t lost = 0;
    int lostRows = 0;
    int backRows = 0;
    bool ended = false;  // the module's closing line came

  private:
    // A module's lines shown after it has left the registry stand whole in Text.
    bool IsWholeLineOf(const Row& row) const {
        return row.module.empty() && row.text.starts_with(module + ' ');
    }
    void Count(const Row& row) {
        // The core's loss lines: NXB is no module, so the whole line may stand in Text.
        static const std::regex lossText(R"((?:NXB \S+ )?(\d+) trace lines lost)");
        std::smatch m;
        if (row.module == module || IsWholeLineOf(row)) ++delivered;
        if ((row.module == "NXB" || row.module.empty()) && std::regex_match(row.text, m, lossText))
            lost += std::stoull(m[1].str());
        if (row.text.ends_with(module + " ends")) ended = true;
        if (row.text == kLinkLostText) ++lostRows;
        if (row.text == kLinkBackText) ++backRows;
    }
};

class ConsoleFloodTest : public ConsoleTest {
  protected:
    void Drain(testsupport::ChildProcess& console);
    std::optional<std::string> AwaitDemoEnd(testsupport::ChildProcess& console,
                                            testsupport::ChildProcess& demo);
    Tally AwaitClosingLine(testsupport::ChildProcess& console, const std::string& module);
};

// Reads the console's rows up to the answer of an empty line.
void ConsoleFloodTest::Drain(testsupport::ChildProcess& console) {
    console.WriteLine("");
    WaitForText(console, kRefreshedText);
}

// The demo's closing line. The console's rows are read all along: a console whose output nobody
// reads waits in its writes and takes no more blocks, so its rows would come after any marker.
std::optional<std::string> ConsoleFloodTest::AwaitDemoEnd(testsupport::ChildProcess& console,
                                                          testsupport::ChildProcess& demo) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (auto line = demo.ReadLine(std::chrono::milliseconds(100))) return line;
        Drain(console);
    }
    return std::nullopt;
}

// What the console printed of module once the module's closing line has come, or at the end of a
// generous wait: the core hands lines over in the order they came.
Tally ConsoleFloodTest::AwaitClosingLine(testsupport::ChildProcess& console,
                                         const std::string& module) {
    for (int attempt = 0;; ++attempt) {
        Drain(console);
        Tally tally(module, seen_);
        if (tally.ended || attempt == 300) return tally;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST_F(ConsoleTest, RowsOfAModuleStartedAfterTheConsoleGetTheirColumns) {
    auto console = StartConsole();
    ASSERT_TRUE(WaitForText(*console, kReportSeparator)) << Seen();
    auto module = StartEmit({"--name", "LATE"});
    ASSERT_TRUE(module->WriteLine("first words"));
    auto row = WaitForRow(*console, [](const Row& r) { return r.text.ends_with("first words"); });
    ASSERT_TRUE(row) << Seen();
    EXPECT_EQ(row->module, "LATE");
    EXPECT_EQ(row->text, "first words");
    EXPECT_FALSE(row->time.empty());
}

// The core keeps lines traced before any monitor came; the console, still starting when they
// arrive, shows them all as its first rows of the module.
TEST_F(ConsoleTest, LinesTracedBeforeTheConsoleStartedAreShown) {
    auto module = StartEmit({"--name", "EARLY"});
    constexpr int kLines = 50;
    for (int i = 0; i < kLines; ++i) ASSERT_TRUE(module->WriteLine("early " + std::to_string(i)));
    module->CloseStdin();  // it ends once its lines have reached the core
    ASSERT_EQ(module->Wait(), 0);
    auto console = StartConsole();
    for (int i = 0; i < kLines; ++i) {
        const std::string text = "early " + std::to_string(i);
        ASSERT_TRUE(WaitForRow(*console, [&](const Row& r) { return r.text.ends_with(text); }))
            << Seen();
    }
}

// Lines traced while no core runs count as lost, the lines kept before come first, and every
// line is either shown or in a loss row.
TEST_F(ConsoleTest, ARestartedCoreIsFoundAgainAndNoLineGoesUncounted) {
    auto module = StartEmit({"--name", "EMA"});
    auto console = StartConsole();
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(module->WriteLine("before " + std::to_string(i)));
    ASSERT_TRUE(WaitForText(*console, "before 49")) << Seen();

    ASSERT_EQ(core_->Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(WaitForText(*console, kLinkLostText)) << Seen();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(module->WriteLine("during " + std::to_string(i)));
    ASSERT_TRUE(core_->Restart()) << core_->Error();
    ASSERT_TRUE(WaitForText(*console, kLinkBackText)) << Seen();

    // The module registers again by itself; lines it traces before that count as lost.
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(module->WriteLine("after " + std::to_string(i)));
    ASSERT_TRUE(WaitForText(*console, "after 29")) << Seen();
    // The gap's loss is said at the start of the core's next block, which may follow the lines
    // traced once the module was back.
    const auto counted = [&] {
        const Tally tally("EMA", seen_);
        return tally.delivered + tally.lost;
    };
    if (counted() < 100) WaitForRow(*console, [&](const Row&) { return counted() >= 100; });
    const Tally tally("EMA", seen_);
    EXPECT_EQ(tally.delivered + tally.lost, 100u) << Seen();
    EXPECT_EQ(tally.lostRows, 1);
    EXPECT_EQ(tally.backRows, 1);
}

TEST_F(ConsoleFloodTest, AFloodGoesOnAcrossACoreKilledAndStartedAgain) {
    testsupport::ChildProcess demo(
        {testsupport::kNxbDemoPath, "--modules", "1", "--rate", "20000", "--seconds", "4"});
    auto console = StartConsole();
    size_t rows = 0;
    ASSERT_TRUE(WaitForRow(*console, [&](const Row& r) {
        return r.module == "demo1" && ++rows > 1000;
    })) << Seen();
    ASSERT_EQ(core_->Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(WaitForText(*console, kLinkLostText));
    ASSERT_TRUE(core_->Restart()) << core_->Error();
    ASSERT_TRUE(WaitForText(*console, kLinkBackText));
    ASSERT_TRUE(WaitForRow(*console, [](const Row& r) { return r.module == "demo1"; }));

    const auto traced = AwaitDemoEnd(*console, demo);
    ASSERT_TRUE(traced) << Seen();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*traced, m, std::regex(R"(demo1 traced (\d+) lines)"))) << *traced;
    const uint64_t tracedLines = std::stoull(m[1].str());
    const Tally tally = AwaitClosingLine(*console, "demo1");
    std::printf("traced %" PRIu64 ", delivered %" PRIu64 ", reported lost %" PRIu64 "\n",
                tracedLines, tally.delivered, tally.lost);
    // The lines the killed core held and had not handed over are neither shown nor reported.
    EXPECT_TRUE(tally.ended) << Seen();
    EXPECT_LE(tally.delivered + tally.lost, tracedLines);
    EXPECT_GT(tally.lost, 0u);
    EXPECT_EQ(tally.lostRows, 1);
    EXPECT_EQ(tally.backRows, 1);
}

}  // namespace
}  // namespace consoletest
