// Start-up, refusal, failure and ending of korvix-console with real processes.
#include <signal.h>

#include <filesystem>

#include "console_fixture.h"

namespace consoletest {
namespace {

// The line the console prints on its own, outside any row, for each device request that fails once
// the core is gone.
constexpr const char* kDeviceFailed = "DeviceIOControl failed";
// Each test that starts a second process first waits for this line, so the first console has got
// at least that far before anything else happens.
constexpr const char* kReportSeparator =
    "--------------------------------------------------------------";

// The raw (non-row) lines a console prints until the row with this text.
std::vector<std::string> RawLinesUntil(testsupport::ChildProcess& console,
                                       const std::string& text) {
    // Lines that ParseRow rejects are collected. The matching row ends the search and is not part
    // of the result, so ".level 3" after a lost core yields {kDeviceFailed, kDeviceFailed}.
    std::vector<std::string> raw;
    while (auto line = console.ReadLine()) {
        auto row = ParseRow(*line);
        if (!row) raw.push_back(*line);
        if (row && row->text == text) return raw;
    }
    // If output ends without the row, a marker naming the missing text is appended, so the
    // comparison fails and shows what was awaited instead of matching a shorter list.
    raw.push_back("<no row " + text + ">");
    return raw;
}

// A console started under the same name exits with status 0, names the running instance on stderr
// and prints nothing on stdout.
TEST_F(ConsoleTest, SecondConsoleOfTheSameNameEndsAtOnce) {
    auto first = StartConsole();
    ASSERT_TRUE(WaitForText(*first, kReportSeparator)) << Seen();

    auto second = StartConsole();
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(second->ReadErrorLine(), "Korvix is already running");
    EXPECT_EQ(second->ReadLine(std::chrono::milliseconds(100)), std::nullopt);

    // Closing stdin is how a console is told to end, and it then exits with status 0.
    first->CloseStdin();
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ConsoleTest, SecondMonitorUnderAnotherNameIsRefusedByTheCore) {
    auto first = StartConsole();
    ASSERT_TRUE(WaitForText(*first, kReportSeparator)) << Seen();

    std::string copy = TempPath("korvix-other");
    // A copy under another name passes the console's own same-name check, so the refusal seen here
    // comes from the core: status 255, one stdout line and two stderr lines, the last compared
    // with its trailing spaces.
    std::filesystem::copy_file(kConsolePath, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    auto second = StartConsole({}, copy);
    EXPECT_EQ(second->Wait(), 255);
    EXPECT_EQ(second->ReadLine(), "Korvix is already running");
    EXPECT_EQ(second->ReadErrorLine(), "Error: Registering at NXB failed.");
    EXPECT_EQ(second->ReadErrorLine(), "The NXB is possibly not running           ");

    first->CloseStdin();
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(ConsoleTest, NoCoreEndsWithStatus255AfterTheFailureLines) {
    // With the core stopped, the console reports the failed open and registration and ends with
    // status 255, printing nothing more.
    ASSERT_EQ(core_->Stop(), 0);
    auto console = StartConsole();
    EXPECT_EQ(console->Wait(), 255);
    EXPECT_EQ(console->ReadLine(), "Invalid handle value");
    EXPECT_EQ(console->ReadLine(std::chrono::milliseconds(100)), std::nullopt);
    EXPECT_EQ(console->ReadErrorLine(), "Error: Registering at NXB failed.");
}

TEST_F(ConsoleTest, CoreKilledWhileRunningFailsEachRequestAndKeepsAnswering) {
    auto module = StartEmit({"--name", "EMA", "--category", "C1:first"});
    auto console = StartConsole();
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();
    // After the kill, each command still gets its answer; every device request behind it prints
    // one kDeviceFailed line first, and the console ends normally.
    ASSERT_EQ(core_->Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(WaitForText(*console, "Connection to NXB has been lost.")) << Seen();

    // The rebuild's count request and the level request fail, one line each.
    console->WriteLine(".level 3");
    EXPECT_EQ(RawLinesUntil(*console, "All drivers have been set to level: 3"),
              (std::vector<std::string>{kDeviceFailed, kDeviceFailed}));
    // The module is gone from the registry: two rebuilds, two failing requests.
    console->WriteLine("EMA");
    EXPECT_EQ(RawLinesUntil(*console, kNotFoundText),
              (std::vector<std::string>{kDeviceFailed, kDeviceFailed}));

    console->CloseStdin();
    EXPECT_EQ(console->Wait(), 0);
}

TEST_F(ConsoleTest, SignalsEndTheMonitorInOrder) {
    // The same run is repeated per signal, each with its own save file named by the signal number,
    // so one signal's file cannot satisfy the other's checks.
    for (int signal : {SIGTERM, SIGINT}) {
        std::string saved = TempPath("saved-" + std::to_string(signal) + ".nxb");
        auto console = StartConsole({"--save-file", saved});
        console->WriteLine(".level 2");
        ASSERT_TRUE(WaitForText(*console, "All drivers have been set to level: 2")) << Seen();
        console->Signal(signal);
        EXPECT_EQ(console->Wait(), 0) << signal;
        // Save As ran before the connection closed: the file holds the rows, the last one
        // being the level confirmation.
        std::string content = ReadFile(saved);
        // Saved rows are tab-separated and end in "\r\n"; the command itself is stored as a row
        // from Korvix.
        EXPECT_NE(content.find("\tKorvix\t.level 2\r\n"), std::string::npos) << content;
        EXPECT_TRUE(content.ends_with("\tKorvix\tAll drivers have been set to level: 2\r\n"))
            << content;
    }
}

TEST_F(ConsoleTest, KilledWhileLoggingLosesNoPrintedRow) {
    std::string log = TempPath("killed.nxb");
    auto module = StartEmit({"--name", "EMA", "--category", "C1:first"});
    auto console = StartConsole({"--log-file", log});
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();
    console->WriteLine(".log");
    ASSERT_TRUE(WaitForText(*console, "The new log-file for all drivers has the name: " + log));

    // All 300 lines are written before any row is read; the loop below then collects exactly 300
    // EMA rows.
    constexpr int kLines = 300;
    for (int i = 0; i < kLines; ++i) module->WriteLine("line " + std::to_string(i));
    std::vector<std::string> printed;
    while (printed.size() < kLines) {
        auto row = WaitForRow(*console, [](const Row& r) { return r.module == "EMA"; });
        ASSERT_TRUE(row) << Seen();
        // Each printed row is rebuilt in the log file's layout, number, time, module and text
        // joined by tabs and ended by "\r\n", so it can be searched for verbatim.
        printed.push_back(row->number + "\t" + row->time + "\tEMA\t" + row->text + "\r\n");
    }
    console->Kill();
    // The exit status after Kill is not checked; only the log file's content matters.
    console->Wait();

    std::string content = ReadFile(log);
    // Each row is looked for anywhere in the file, so order and extra lines are not checked.
    for (const auto& line : printed) ASSERT_NE(content.find(line), std::string::npos) << line;
}

TEST_F(ConsoleTest, NinexFormEndToEnd) {
    // The variable is set only while the module and console are started, so both children inherit
    // it and later processes do not.
    setenv("KORVIX_PLATFORM_ID", "1", 1);
    auto module = StartEmit({"--name", "EMA", "--category", "C1:first", "--action", "GO:run"});
    auto console = StartConsole();
    unsetenv("KORVIX_PLATFORM_ID");
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();

    EXPECT_EQ(RowsOfCommand(*console, "EMA C1 7"),
              std::vector<std::string>{"EMA: Set \"C1\"  (first) to 7"});
    EXPECT_EQ(WaitForModuleLine(*module, "CATEGORY"), "CATEGORY C1 1 7");
    // An action prints no row in the console, yet the module still receives it.
    EXPECT_EQ(RowsOfCommand(*console, "EMA GO 5"), std::vector<std::string>{});
    EXPECT_EQ(WaitForModuleLine(*module, "ACTION"), "ACTION GO 5 0 0");

    module->WriteLine("through the 9x reader");
    auto row = WaitForRow(*console, [](const Row& r) { return r.module == "EMA"; });
    ASSERT_TRUE(row) << Seen();
    EXPECT_EQ(row->text, "through the 9x reader");

    console->CloseStdin();
    EXPECT_EQ(console->Wait(), 0);
}

}  // namespace
}  // namespace consoletest
