/*
 * Tests the single-instance guard and its helpers. GuardBaseName drops the directory, with either
 * separator, and only the last extension; PlatformModeFor gives 2 for NT alone. Each InstanceGuard
 * test runs in both forms chosen by the platform value, inside a fresh private runtime directory.
 * A first start acquires and publishes a token, later starts read that token back, an ended guard
 * frees the way, and a directory open to others makes Acquire fail.
 */
#include "app/single_instance_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform_id.h"

namespace {

// A dot in a directory is not an extension, and a name starting with a dot stays whole.
TEST(GuardBaseNameTest, TakesFileNameWithoutExtension) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"D:\\tools\\monitor.exe", "monitor"},
        {"/usr/local/bin/monitor.exe", "monitor"},
        {"D:\\my.dir\\monitor", "monitor"},
        {"/opt/my.dir/korvix-console", "korvix-console"},
        {"monitor", "monitor"},
        {"archive.tar.gz", "archive.tar"},
        {"C:\\a/b\\mixed.bin", "mixed"},
        {"/path/.hidden", ".hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::GuardBaseName(c.path), c.base) << c.path;
}

TEST(PlatformModeTest, OnlyTheNtPlatformGivesMode2) {
    EXPECT_EQ(app::PlatformModeFor(platform::kPlatformWindowsNt), 2);
    EXPECT_EQ(app::PlatformModeFor(platform::kPlatformWindows9x), 1);
    EXPECT_EQ(app::PlatformModeFor(platform::kPlatformWin32s), 1);
}

// Each test gets its own runtime directory, so the named objects of parallel tests never meet.
class InstanceGuardTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // mkdtemp creates the directory with mode 0700, the mode the guard accepts; the last test
        // widens it to see a refusal.
        char pattern[] = "/tmp/korvix-guard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Points the guard at this test's directory, overwriting any value from the environment.
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::unique_ptr<app::InstanceGuard> NewInstance() {
        return std::make_unique<app::InstanceGuard>("monitor", GetParam());
    }
    std::string dir_;
};

// Whether the guard came back as the first instance or as a later start, with the value it read.
::testing::AssertionResult First(const korvix::Result<app::GuardStanding>& standing) {
    if (!standing) return ::testing::AssertionFailure() << "failed: " << standing.Error();
    if (!standing->first) return ::testing::AssertionFailure() << "not the first instance";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Later(const korvix::Result<app::GuardStanding>& standing,
                                 uint32_t value) {
    if (!standing) return ::testing::AssertionFailure() << "failed: " << standing.Error();
    if (standing->first) return ::testing::AssertionFailure() << "the first instance";
    // A later start must also have read the published value, not just have found the first
    // instance.
    if (standing->sharedValue != value)
        return ::testing::AssertionFailure() << "read " << standing->sharedValue;
    return ::testing::AssertionSuccess();
}

TEST_P(InstanceGuardTest, FirstInstanceRunsAndSecondReadsItsToken) {
    auto first = NewInstance();
    ASSERT_TRUE(First(first->Acquire(app::kGuardTimeoutMs)));
    first->Publish(0x1234);

    // Another instance is no failure.
    auto second = NewInstance();
    EXPECT_TRUE(Later(second->Acquire(app::kGuardTimeoutMs), 0x1234));

    // The second start gave the start-up lock back: a third one is refused the same way.
    auto third = NewInstance();
    // A third start is also a later one, so the second released the start-up lock when Acquire
    // returned.
    EXPECT_TRUE(Later(third->Acquire(app::kGuardTimeoutMs), 0x1234));
}

TEST_P(InstanceGuardTest, StartWhileFirstIsStillStartingTimesOut) {
    auto first = NewInstance();
    ASSERT_TRUE(First(first->Acquire(app::kGuardTimeoutMs)));

    auto second = NewInstance();
    // The first never published, so after the 50 ms wait the second still counts as a later start
    // and reads 0.
    EXPECT_TRUE(Later(second->Acquire(50), 0));
}

TEST_P(InstanceGuardTest, EndedInstanceLeavesTheWayFree) {
    {
        auto first = NewInstance();
        ASSERT_TRUE(First(first->Acquire(app::kGuardTimeoutMs)));
        first->Publish(0x77);
    }
    auto next = NewInstance();
    EXPECT_TRUE(First(next->Acquire(app::kGuardTimeoutMs)));
}

TEST_P(InstanceGuardTest, OtherExecutableNamesDoNotMeet) {
    auto first = NewInstance();
    ASSERT_TRUE(First(first->Acquire(app::kGuardTimeoutMs)));
    app::InstanceGuard other("other-monitor", GetParam());
    // A different base name makes objects of its own, so this guard is first although "monitor"
    // runs.
    EXPECT_TRUE(First(other.Acquire(50)));
}

TEST_P(InstanceGuardTest, DirectoryOpenToOthersIsAFailureNotAnotherInstance) {
    // A directory open to everyone makes Acquire fail with an error naming the path and mode, not
    // report another instance.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    auto guard = NewInstance();
    const korvix::Result<app::GuardStanding> refused = guard->Acquire(app::kGuardTimeoutMs);
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error(), dir_ + " is open to other users (mode 0777)");

    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    // The same guard object acquires after the mode is narrowed, so a failed Acquire can be
    // retried.
    EXPECT_TRUE(First(guard->Acquire(app::kGuardTimeoutMs)));
}

INSTANTIATE_TEST_SUITE_P(BothForms, InstanceGuardTest,
                         ::testing::Values(platform::kPlatformWindowsNt, platform::kPlatformWin32s),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // Names the instantiations: the Win32s form "LockFile", the NT form
                             // "NamedObjects".
                             return param.param == platform::kPlatformWin32s ? "LockFile"
                                                                             : "NamedObjects";
                         });

}  // namespace
