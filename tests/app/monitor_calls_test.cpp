// The typed calls between the monitor's parts reach the view on the loop's thread: command
// output becomes own rows (the help texts among them), posted calls wait for the loop, and a
// call whose view has gone does nothing.
#include "app/monitor_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/queue_message_loop.h"
#include "view_fixture.h"

namespace app {
namespace {

using commands::OutputCode;
using traceview::RowKind;
using traceview::testing::Row;
using traceview::testing::TextsOf;

// Each test gets a fresh view from the fixture, a queue loop that runs posted calls only on
// RunPending, and calls bound to both.
class CallsTest : public traceview::testing::TraceViewTest {
  protected:
    // Attaching the view gives every call a target; the tests that detach it show what happens
    // without one.
    CallsTest() { calls_.AttachView(&View()); }

    platform::QueueMessageLoop loop_;
    // Declared after loop_ so the loop is constructed before the calls that take it.
    MonitorCalls calls_{loop_};
};

// One output code: text for sent lines, value for posted ones, and the rows it must add.
struct OutputCase {
    const char* name;
    OutputCode code;
    std::string text;
    uint32_t value;
    std::vector<std::string> rows;
};
void PrintTo(const OutputCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Value fills the number of AllLevel and AllDebug, as 7 gives "level: 7"; ModulesRefreshed shows
// no number. Help adds one row per line of help.
const OutputCase kOutputCases[] = {
    {"Text", OutputCode::kText, "DRV level: 3", 0, {"DRV level: 3"}},
    {"Echo", OutputCode::kEcho, "", 0, {""}},
    {"CommandNotFound",
     OutputCode::kCommandNotFound,
     "",
     0,
     {"Command not found, enter .h for help!"}},
    {"LevelSyntax",
     OutputCode::kLevelSyntax,
     "",
     0,
     {"Use the following syntax: \".level <level> <DriverID>\" or \".level <level>\"\n"}},
    {"AllLevel", OutputCode::kAllLevel, "", 7, {"All drivers have been set to level: 7"}},
    {"NoSuchDriver", OutputCode::kNoSuchDriver, "", 0, {"The given DriverID doesn\xC2\xB4t exist"}},
    {"DebugSyntax",
     OutputCode::kDebugSyntax,
     "",
     0,
     {"Use the following syntax: \".debug <status>\"  or \".debug <status> <DriverID>\""}},
    {"AllDebug", OutputCode::kAllDebug, "", 1, {"All drivers: debug output has been switched 1"}},
    {"ModulesRefreshed",
     OutputCode::kModulesRefreshed,
     "",
     12345,
     {"List of Modules has been refreshed."}},
    {"Help",
     OutputCode::kHelp,
     "",
     0,
     {
         "[Enter]    (refreshs the list of all registered drivers)",
         "<DriverID>    (shows a list of all actions and debug categories of a driver "
         "specified by its driverId)",
         "<DriverID> 0 <CategoryMask>    (set category mask for the given DriverID)",
         "<DriverID> <Command>    (toggle category or execute action function)",
         "<DriverID> <catgry> <level>    (set level of a category for the given DriverID)",
         ".log  (log output of all drivers)",
         ".close       (close log-file opened with .log )",
         ".level <level>    (set a global level for all drivers: 0..10(O=off))",
         ".level <level> <DriverID>    (set a global level for <DriverId> 0..10 (0=off))",
         ".debug <status>    (enables debug output for all drivers: 0=off 1=on)",
         ".debug <status> <DriverID>    (enables debug output for <DriverId>: 0=off 1=on)",
         ".h or .? or .help    (getting help)",
     }},
};

class OutputTable : public CallsTest, public ::testing::WithParamInterface<OutputCase> {};

// Sent and posted alike: the posted ones once the loop runs.
TEST_P(OutputTable, AddsItsOwnRows) {
    const OutputCase& output = GetParam();
    // Cases with text go through SendLine, which reaches the view at once; the others through
    // PostOutput, which waits in the loop's queue until RunPending.
    if (output.text.empty())
        calls_.PostOutput(output.code, output.value);
    else
        calls_.SendLine(output.code, output.text);
    loop_.RunPending();
    std::vector<std::string> texts;
    // Every row a call adds is marked as module "Korvix" and kind Other, whatever the code.
    for (const Row& row : RowsAfterReport()) {
        EXPECT_EQ(row.module, "Korvix");
        EXPECT_EQ(row.kind, RowKind::Other);
        texts.push_back(row.text);
    }
    EXPECT_EQ(texts, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Codes, OutputTable, ::testing::ValuesIn(kOutputCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// PostOutput puts a call in the queue, SendLine shows "abc" at once, so before the loop runs only
// that row exists.
TEST_F(CallsTest, PostedCallsRunInOrderAfterTheSentOnes) {
    calls_.PostOutput(OutputCode::kCommandNotFound, 0);
    calls_.SendLine(OutputCode::kEcho, "abc");
    calls_.PostOutput(OutputCode::kAllDebug, 0);
    std::vector<std::string> texts;
    for (const Row& row : RowsAfterReport()) texts.push_back(row.text);
    EXPECT_EQ(texts, std::vector<std::string>{"abc"});

    // RunPending returns how many calls it ran: the two posted ones, in posting order; AllDebug
    // with value 0 reads "switched 0".
    EXPECT_EQ(loop_.RunPending(), 2u);
    texts.clear();
    for (const Row& row : RowsAfterReport()) texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "Command not found, enter .h for help!",
                                               "All drivers: debug output has been switched 0"}));
}

TEST_F(CallsTest, TraceBlocksAndViewRequestsReachTheView) {
    auto block = traceview::testing::MakeBlock("DRV 1 via the calls\0\0");
    // TakeTraceBlock gives the block straight to the view, so its row is there without RunPending.
    calls_.TakeTraceBlock(block.get());
    ASSERT_EQ(RowsAfterReport().size(), 1u);
    EXPECT_EQ(RowsAfterReport()[0].text, "via the calls");

    // The dialog answers with a temporary path for the log the toggle opens; logging only begins
    // once the loop runs the posted toggle.
    dialog_.Answer(TempPath("calls.nxb").string());
    calls_.PostToggleLog();
    EXPECT_FALSE(View().Logging());
    loop_.RunPending();
    EXPECT_TRUE(View().Logging());
    calls_.PostCloseLog();
    loop_.RunPending();
    EXPECT_FALSE(View().Logging());
}

TEST_F(CallsTest, CallsWithoutAViewDoNothing) {
    const size_t rows = TextsOf(View()).size();
    calls_.PostOutput(OutputCode::kHelp, 0);
    // The help call is already queued; running it later finds no view and adds nothing, and the
    // sent line and trace block are dropped the same way.
    calls_.AttachView(nullptr);  // the view goes while the call waits in the queue
    auto block = traceview::testing::MakeBlock("DRV 1 lost\0\0");
    calls_.TakeTraceBlock(block.get());
    calls_.SendLine(OutputCode::kText, "lost");
    calls_.PostRefreshCommands();  // no window either
    loop_.RunPending();
    // The row count is unchanged, so no call reached the view once it was detached.
    EXPECT_EQ(TextsOf(View()).size(), rows);
}

// The window's lists take the refresh requests once the loop runs.
TEST_F(CallsTest, RefreshRequestsReachTheModuleLists) {
    // Records each refresh by letter; "MC" shows they run in posting order, and only once the loop
    // runs.
    struct Lists final : commands::ModuleListRefresh {
        void RefreshCommandList() override { taken += "C"; }
        void RefreshModuleList() override { taken += "M"; }
        std::string taken;
    } lists;
    calls_.AttachModuleLists(&lists);
    calls_.PostRefreshModules();
    calls_.PostRefreshCommands();
    EXPECT_EQ(lists.taken, "");
    loop_.RunPending();
    EXPECT_EQ(lists.taken, "MC");
}

}  // namespace
}  // namespace app
