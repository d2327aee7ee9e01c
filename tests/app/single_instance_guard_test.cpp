#include "app/single_instance_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform_id.h"

namespace {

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
        char pattern[] = "/tmp/korvix-guard-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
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

TEST_P(InstanceGuardTest, FirstInstanceRunsAndSecondReadsItsToken) {
    auto first = NewInstance();
    uint32_t value = 99;
    ASSERT_EQ(first->Acquire(app::kGuardTimeoutMs, &value), 1);
    EXPECT_EQ(value, 0u);
    first->Publish(0x1234);

    auto second = NewInstance();
    value = 99;
    EXPECT_EQ(second->Acquire(app::kGuardTimeoutMs, &value), 0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(second->Failure(), "") << "another instance is no failure";

    // The second start gave the start-up lock back: a third one is refused the same way.
    auto third = NewInstance();
    EXPECT_EQ(third->Acquire(app::kGuardTimeoutMs, &value), 0);
    EXPECT_EQ(value, 0x1234u);
}

TEST_P(InstanceGuardTest, StartWhileFirstIsStillStartingTimesOut) {
    auto first = NewInstance();
    uint32_t value = 0;
    ASSERT_EQ(first->Acquire(app::kGuardTimeoutMs, &value), 1);

    auto second = NewInstance();
    value = 99;
    EXPECT_EQ(second->Acquire(50, &value), 0);
    EXPECT_EQ(value, 0u);
}

TEST_P(InstanceGuardTest, EndedInstanceLeavesTheWayFree) {
    uint32_t value = 0;
    {
        auto first = NewInstance();
        ASSERT_EQ(first->Acquire(app::kGuardTimeoutMs, &value), 1);
        first->Publish(0x77);
    }
    auto next = NewInstance();
    EXPECT_EQ(next->Acquire(app::kGuardTimeoutMs, &value), 1);
    EXPECT_EQ(value, 0u);
}

TEST_P(InstanceGuardTest, OtherExecutableNamesDoNotMeet) {
    uint32_t value = 0;
    auto first = NewInstance();
    ASSERT_EQ(first->Acquire(app::kGuardTimeoutMs, &value), 1);
    app::InstanceGuard other("other-monitor", GetParam());
    EXPECT_EQ(other.Acquire(50, &value), 1);
}

TEST_P(InstanceGuardTest, DirectoryOpenToOthersIsAFailureNotAnotherInstance) {
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    auto guard = NewInstance();
    uint32_t value = 99;
    EXPECT_EQ(guard->Acquire(app::kGuardTimeoutMs, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(guard->Failure(), dir_ + " is open to other users (mode 0777)");

    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(guard->Acquire(app::kGuardTimeoutMs, &value), 1);
    EXPECT_EQ(guard->Failure(), "");
}

INSTANTIATE_TEST_SUITE_P(BothForms, InstanceGuardTest,
                         ::testing::Values(platform::kPlatformWindowsNt, platform::kPlatformWin32s),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == platform::kPlatformWin32s ? "LockFile"
                                                                             : "NamedObjects";
                         });

}  // namespace
