// korvix-console against careless and hostile surroundings: endless input lines, a runtime
// directory that is not the user's own, a core that hangs up without answering.
#include "console_fixture.h"
#include "process_memory.h"

namespace consoletest {
namespace {

TEST_F(ConsoleTest, HugeInputLineWithoutLineFeedIsCutInConstantMemory) {
    auto console = StartConsole();
    ASSERT_FALSE(RowsOfCommand(*console, "x").empty()) << Seen();
    const auto before = testsupport::PeakResidentKib(console->Pid());
    ASSERT_TRUE(before);

    constexpr size_t kFedBytes = 50u << 20;
    const std::string piece(1u << 20, 'a');
    for (size_t fed = 0; fed < kFedBytes; fed += piece.size()) ASSERT_TRUE(console->Write(piece));
    ASSERT_TRUE(console->WriteLine(""));
    // The line runs as its first 50 characters, as the edit box would have taken it.
    ASSERT_TRUE(WaitForText(*console, piece.substr(0, 50))) << Seen();
    EXPECT_TRUE(WaitForText(*console, kNotFoundText)) << Seen();

    const auto after = testsupport::PeakResidentKib(console->Pid());
    ASSERT_TRUE(after);
    // The whole line would be 50 MiB; what the console keeps of it is 50 characters.
    EXPECT_LT(*after - *before, 4096u) << "KiB more at the peak after 50 MiB of one line";
    console->CloseStdin();
    EXPECT_EQ(console->Wait(), 0);
}

}  // namespace
}  // namespace consoletest
