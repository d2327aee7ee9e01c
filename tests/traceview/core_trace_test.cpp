// The trace list behind the real driver link: a real nxbcored, a real module (nxb-emit) and
// the reader delivering the core's blocks to the list, which splits them and logs them.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "driverlink/nt_link.h"
#include "driverlink/protocol.h"
#include "driverlink/trace_block_courier.h"
#include "nxb_fixture.h"
#include "platform/queue_message_loop.h"
#include "traceview/row_format.h"
#include "view_fixture.h"

namespace traceview::testing {
namespace {

constexpr auto kPatience = std::chrono::seconds(30);  // only ever reached by a fault

// Hands the blocks to the view under test.
class ViewTarget final : public driverlink::TraceBlockTarget {
  public:
    // Each block the courier passes on goes straight to the view, which splits it into rows.
    void TakeTraceBlock(char* block) override { view->AppendTraceBlock(block); }
    CKorvixView* view = nullptr;
};

class CoreTraceTest : public ::testing::Test {
  protected:
    // The target points at the view before the courier is released and the link opened, so any
    // block delivered from then on finds a view.
    void SetUp() override {
        ASSERT_TRUE(core_.Ok()) << core_.Error();
        char pattern[] = "/tmp/korvix-core-trace-XXXXXX";
        tempDir_ = mkdtemp(pattern);
        view_ = std::make_unique<CKorvixView>(
            [](std::string_view word) { return word == "EMIT" || word == "emit"; },
            courier_.ViewReady(), settings_, dialog_, machine_);
        target_.view = view_.get();
        courier_.Release();
        ASSERT_EQ(link_.Open([this](char* b) { courier_.Deliver(b); }), 0);
        view_->OnInitialUpdate();
    }
    void TearDown() override {
        // Holding the courier first keeps blocks from reaching the view while the link closes and
        // the view goes away.
        courier_.Hold();
        link_.Close();
        view_.reset();
        std::filesystem::remove_all(tempDir_);
    }

    std::vector<Row> ModuleRows() const {
        std::vector<Row> rows;
        for (const Row& row : AllRows(*view_)) {
            if (row.module == "EMIT") rows.push_back(row);
        }
        return rows;
    }

    // Runs queued work on the loop in 10 ms slices until the module has count rows, and returns
    // false once kPatience has passed.
    bool ServeUntilRows(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (ModuleRows().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_.WaitAndRun(std::chrono::milliseconds(10));
        }
        return true;
    }

    testsupport::NxbCore core_;
    platform::QueueMessageLoop loop_;
    ViewTarget target_;
    driverlink::TraceBlockCourier courier_{loop_, target_};
    driverlink::NtLink link_;
    platform::MemorySettingsStore settings_;
    ScriptedFileDialog dialog_;
    FakeMachine machine_;
    std::unique_ptr<CKorvixView> view_;
    std::filesystem::path tempDir_;
};

TEST_F(CoreTraceTest, ModuleLinesBecomeSplitNumberedAndLoggedRows) {
    // The scripted dialog answers the log toggle with this path, so the log goes to the test's own
    // directory.
    std::string logPath = (tempDir_ / "core.nxb").string();
    dialog_.Answer(logPath);
    view_->ToggleLog();
    ASSERT_TRUE(view_->Logging());
    // Rows the view already holds offset the expected row numbers.
    size_t firstRow = view_->RowCount();

    // A lone digit, leading zeros, a tab and surrounding blanks must come through untouched, and
    // 3000 numbered lines follow for volume.
    std::vector<std::string> lines = {"0", "007 abc", "tab\tinside", "  blanks  "};
    for (int index = 0; index < 3000; ++index) lines.push_back("line " + std::to_string(index));
    testsupport::ChildProcess emit(
        {testsupport::kNxbEmitPath, "--name", "EMIT", "--category", "GEN:general"});
    ASSERT_TRUE(emit.Started());
    for (const std::string& line : lines) ASSERT_TRUE(emit.WriteLine(line));
    emit.CloseStdin();
    // With its input closed, nxb-emit is expected to exit with 0.
    EXPECT_EQ(emit.Wait(kPatience), 0);
    ASSERT_TRUE(ServeUntilRows(lines.size()));

    std::vector<Row> rows = ModuleRows();
    ASSERT_EQ(rows.size(), lines.size());
    // Matches e.g. 14:05:09,123, that is hours, minutes, seconds and milliseconds.
    const std::regex timeOfDay("[0-2][0-9]:[0-5][0-9]:[0-6][0-9],[0-9]{3}");
    std::string expectedLog;
    for (size_t index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index].text, lines[index]);
        EXPECT_EQ(rows[index].kind, RowKind::Trace);
        EXPECT_TRUE(std::regex_match(rows[index].time, timeOfDay)) << rows[index].time;
        // Numbers continue from firstRow: with 2 rows already present, the first module row gets
        // number 2.
        EXPECT_EQ(rows[index].number, RowNumberText(int64_t(firstRow + index)).View());
        // Each expected log line pairs the row's own number and time with the text that was sent,
        // ended by the file line ending.
        AppendRowLine(expectedLog, {rows[index].number, rows[index].time, "EMIT", lines[index]},
                      kFileLineEnd);
    }
    EXPECT_EQ(view_->RowCount(), firstRow + lines.size()) << "no other rows, no lost lines";
    view_->CloseLog();
    // The log must hold exactly one line per module row, in order.
    EXPECT_EQ(ReadWholeFile(logPath), expectedLog);
}

}  // namespace
}  // namespace traceview::testing
