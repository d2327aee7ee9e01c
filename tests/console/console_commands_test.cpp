// Command lines typed into korvix-console reach the modules and answer with the right rows.
#include <map>
#include <regex>

#include "console_fixture.h"

namespace consoletest {
namespace {

using Strings = std::vector<std::string>;

// Before each test body, two modules are running and the console lists both: EMA has two
// categories and an action, and EMB has one category and no action.
class ConsoleCommandsTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // A fatal failure in the base SetUp (no directory or no core) stops here, and gtest then
        // skips the test body.
        if (HasFatalFailure()) return;
        ema_ = StartEmit({"--name", "EMA", "--description", "first module", "--category",
                          "C1:first category", "--category", "C2:second category", "--action",
                          "GO:run it", "--acknowledge"});
        emb_ = StartEmit({"--name", "EMB", "--category", "D1:only category"});
        console_ = StartConsole();
        ASSERT_TRUE(WaitUntilListed(*console_, "EMA")) << Seen();
        ASSERT_TRUE(WaitUntilListed(*console_, "EMB")) << Seen();
    }
    // This sends a command and reads EMA's CATEGORY lines until the given one arrives, passing
    // over earlier ones such as C1's; it fails if EMA's output ends first.
    void AwaitModuleLevel(const std::string& command, const std::string& lastCategoryLine) {
        console_->WriteLine(command);
        while (auto line = WaitForModuleLine(*ema_, "CATEGORY"))
            if (*line == lastCategoryLine) return;
        ADD_FAILURE() << "EMA never reported " << lastCategoryLine;
    }
    std::unique_ptr<testsupport::ChildProcess> ema_, emb_, console_;
};

TEST_F(ConsoleCommandsTest, HelpInCapitalsAndSyntaxMessages) {
    Strings help = RowsOfCommand(*console_, ".HELP");
    ASSERT_EQ(help.size(), 12u) << Seen();
    EXPECT_EQ(help.front(), "[Enter]    (refreshs the list of all registered drivers)");
    EXPECT_EQ(help.back(), ".h or .? or .help    (getting help)");

    struct Case {
        std::string line;
        Strings rows;
    } cases[] = {
        {".h ", {kNotFoundText}},
        {".lev 3", {kNotFoundText}},
        {"NOSUCH", {kNotFoundText}},
        {".level",
         {"Use the following syntax: \".level <level> <DriverID>\" or \".level <level>\""}},
        {".debug 1 2 3",
         {"Use the following syntax: \".debug <status>\"  or \".debug <status> <DriverID>\""}},
        {".level 2 XYZ", {"The given DriverID doesn\u00b4t exist"}},
    };
    // Each case compares the whole list of answer rows, so an extra row fails as well as a wrong
    // one.
    for (const auto& c : cases) EXPECT_EQ(RowsOfCommand(*console_, c.line), c.rows) << c.line;

    // A line holds no more than the 50 characters of the edit box: the third token is cut off.
    std::string cut = ".level 3" + std::string(42, ' ');
    // The text ".level 3" plus 42 blanks fills exactly 50 characters, so "EMA" is lost; the echo
    // shows the cut line, and the answer concerns all drivers.
    console_->WriteLine(cut + "EMA");
    EXPECT_TRUE(WaitForText(*console_, cut)) << Seen();
    EXPECT_TRUE(WaitForText(*console_, "All drivers have been set to level: 3")) << Seen();
}

TEST_F(ConsoleCommandsTest, LevelAndDebugForAllAndForOneModule) {
    EXPECT_EQ(RowsOfCommand(*console_, ".level 3"),
              Strings{"All drivers have been set to level: 3"});
    // A category line carries the id, an on flag (1) and the level, so ".level 3" sets every
    // category of both modules to 3.
    EXPECT_EQ(WaitForModuleLine(*ema_, "CATEGORY C1"), "CATEGORY C1 1 3");
    EXPECT_EQ(WaitForModuleLine(*ema_, "CATEGORY C2"), "CATEGORY C2 1 3");
    EXPECT_EQ(WaitForModuleLine(*emb_, "CATEGORY D1"), "CATEGORY D1 1 3");

    // The level is read as hex (0x0A becomes 10), and the lowercase name matches EMB, which the
    // answer spells in capitals.
    EXPECT_EQ(RowsOfCommand(*console_, ".level 0x0A emb"), Strings{"EMB level: 10"});
    EXPECT_EQ(WaitForModuleLine(*emb_, "CATEGORY D1"), "CATEGORY D1 1 10");

    EXPECT_EQ(RowsOfCommand(*console_, ".debug 0"),
              Strings{"All drivers: debug output has been switched 0"});
    // The module learns of switches from the core in order: once it reports the level that
    // followed, it has the debug switch too.
    AwaitModuleLevel(".level 9 ema", "CATEGORY C2 1 9");
    // If this line were shown, the EMA row awaited further down would be this one, and the text
    // check would fail.
    ema_->WriteLine("dropped while debug is off");
    // Switched on again only after the module has handled the line: stdin is read on its own.
    ASSERT_EQ(WaitForModuleLine(*ema_, "TRACED"), "TRACED");
    // Per-module answers say off/on, while the all-drivers answer repeats the number.
    EXPECT_EQ(RowsOfCommand(*console_, ".debug 0 ema"),
              Strings{"EMA: debug output has been switched off"});
    EXPECT_EQ(RowsOfCommand(*console_, ".debug 1 ema"),
              Strings{"EMA: debug output has been switched on"});
    EXPECT_EQ(RowsOfCommand(*console_, ".debug 1"),
              Strings{"All drivers: debug output has been switched 1"});
    AwaitModuleLevel(".level 8 ema", "CATEGORY C2 1 8");
    ema_->WriteLine("shown after debug is on");
    auto row = WaitForRow(*console_, [](const Row& r) { return r.module == "EMA"; });
    ASSERT_TRUE(row) << Seen();
    EXPECT_EQ(row->text, "shown after debug is on");
}

TEST_F(ConsoleCommandsTest, DriverListingToggleLevelMaskAndAction) {
    // The lowercase name still lists EMA, and every category starts at level 10.
    EXPECT_EQ(RowsOfCommand(*console_, "ema"),
              (Strings{"-- CATEGORIES --", "C1   (first category)   [10]",
                       "C2   (second category)   [10]", "-- ACTIONS --", "GO   (run it)"}));
    EXPECT_EQ(RowsOfCommand(*console_, "EMB"),
              (Strings{"-- CATEGORIES --", "D1   (only category)   [10]", "-- ACTIONS --",
                       "There are no actions"}));

    // A category without a level toggles it and prints nothing; the module reports it off, with
    // the level kept at 10.
    EXPECT_EQ(RowsOfCommand(*console_, "EMA c1"), Strings{});
    EXPECT_EQ(WaitForModuleLine(*ema_, "CATEGORY C1"), "CATEGORY C1 0 10");

    EXPECT_EQ(RowsOfCommand(*console_, "EMA C1 4"),
              Strings{"EMA: Set \"C1\"  (first category) to 4"});
    EXPECT_EQ(WaitForModuleLine(*ema_, "CATEGORY C1"), "CATEGORY C1 1 4");

    // Commas separate the tokens as blanks do, and C1 ends up off with its level 4 kept.
    EXPECT_EQ(RowsOfCommand(*console_, "EMA,0,0x2"), Strings{});
    EXPECT_EQ(WaitForModuleLine(*ema_, "CATEGORY C1"), "CATEGORY C1 0 4");

    EXPECT_EQ(RowsOfCommand(*console_, "EMA GO 1 0x10 -1"), Strings{});
    // The action's arguments arrive as numbers: 0x10 as 16, and -1 as 4294967295, its 32-bit
    // unsigned wrap.
    EXPECT_EQ(WaitForModuleLine(*ema_, "ACTION"), "ACTION GO 1 16 4294967295");

    // A category that is off shows [off] in place of its level.
    EXPECT_EQ(RowsOfCommand(*console_, "EMA"),
              (Strings{"-- CATEGORIES --", "C1   (first category)   [off]",
                       "C2   (second category)   [10]", "-- ACTIONS --", "GO   (run it)"}));
}

TEST_F(ConsoleCommandsTest, TraceLinesAreSplitIntoModuleTimeAndText) {
    ema_->WriteLine("hello from EMA");
    emb_->WriteLine("two  blanks\tand a tab");
    // The two modules' lines may arrive in either order.
    std::map<std::string, Row> byModule;
    // Rows are collected until two distinct modules have been seen, and a second row from the same
    // module overwrites the first.
    while (byModule.size() < 2) {
        // The prefix passes over the console's own rows and keeps only the two modules' rows.
        auto row = WaitForRow(*console_, [](const Row& r) { return r.module.starts_with("EM"); });
        ASSERT_TRUE(row) << Seen();
        byModule[row->module] = *row;
    }
    const Row& first = byModule["EMA"];
    EXPECT_EQ(first.text, "hello from EMA");
    // The time column has the form hh:mm:ss,mmm, and the number column may be padded with leading
    // blanks.
    EXPECT_TRUE(std::regex_match(first.time, std::regex(R"(\d\d:\d\d:\d\d,\d\d\d)"))) << first.time;
    EXPECT_TRUE(std::regex_match(first.number, std::regex(R"( *\d+)"))) << first.number;
    // The double blank and the TAB survive, because ParseRow splits only at the first three TABs.
    EXPECT_EQ(byModule["EMB"].text, "two  blanks\tand a tab");
}

}  // namespace
}  // namespace consoletest
