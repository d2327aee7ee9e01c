// korvix-console against careless and hostile surroundings: endless input lines, a runtime
// directory that is not the user's own, a core that hangs up without answering.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "console_fixture.h"
#include "process_memory.h"
#include "scripted_peer.h"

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

// A runtime directory the guard must not use, and the problem the console names.
struct SquattedCase {
    const char* name;
    const char* problem;
    // Makes the directory at path; false when this case cannot be set up here.
    bool (*make)(const std::string& path);
};

bool MakeSymbolicLink(const std::string& path) {
    std::filesystem::create_directory(path + "-target");
    chmod((path + "-target").c_str(), 0700);
    return symlink((path + "-target").c_str(), path.c_str()) == 0;
}
bool MakeOpenDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0777) == 0;
}
bool MakeForeignDirectory(const std::string& path) {
    // Only root can give a directory away; anyone else skips this case.
    return geteuid() == 0 && mkdir(path.c_str(), 0777) == 0 && chmod(path.c_str(), 0777) == 0 &&
           chown(path.c_str(), 65534, 65534) == 0;
}
TEST_F(ConsoleTest, GuardDirectoryThatIsNotTheUsersOwnIsRefusedWithStatus1) {
    const SquattedCase cases[] = {
        {"link", " is a symbolic link", MakeSymbolicLink},
        {"open", " is open to other users (mode 0777)", MakeOpenDirectory},
        {"foreign", " belongs to another user", MakeForeignDirectory},
    };
    for (const SquattedCase& c : cases) {
        const std::string path = TempPath(c.name);
        if (!c.make(path)) {
            std::printf("case %s skipped: it cannot be set up as this user\n", c.name);
            continue;
        }
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        auto console = StartConsole();
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
        EXPECT_EQ(console->Wait(), 1) << c.name;
        EXPECT_EQ(console->ReadErrorLine(), "korvix-console: " + path + c.problem) << c.name;
        EXPECT_EQ(console->ReadLine(std::chrono::milliseconds(100)), std::nullopt) << c.name;
    }
}

TEST_F(ConsoleTest, GuardDirectoryThatCannotBeCreatedIsRefusedWithStatus1) {
    const std::string path = TempPath("missing/korvix");
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    auto console = StartConsole();
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    EXPECT_EQ(console->Wait(), 1);
    EXPECT_EQ(console->ReadErrorLine(),
              "korvix-console: cannot create " + path + ": No such file or directory");
}

TEST_F(ConsoleTest, CoreThatHangsUpWithoutAnsweringIsARequestFailureNotAVersionMismatch) {
    ASSERT_EQ(core_->Stop(), 0);
    // What a core does to a peer it refuses: it takes the connection and closes it unanswered.
    testsupport::ScriptedPeer refusingCore(core_->Path("NXB"), [](int) {});
    ASSERT_TRUE(refusingCore.Listening());
    auto console = StartConsole();
    EXPECT_EQ(console->Wait(), 255);
    EXPECT_EQ(console->ReadLine(), "DeviceIOControl failed");
    EXPECT_EQ(console->ReadLine(std::chrono::milliseconds(100)), std::nullopt);
    EXPECT_EQ(console->ReadErrorLine(), "Error: Registering at NXB failed.");
}

}  // namespace
}  // namespace consoletest
