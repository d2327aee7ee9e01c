// The core as a process: its directory, pid file, a second start, its end on a signal; modules
// that come and go; the demo modules.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "core_test_base.h"

namespace nxbtest {
namespace {

// Uses lstat, so a symlink reports its own mode rather than its target's; a path that does not
// exist gives 0, which the tests read as "gone" and which fails S_ISSOCK.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A file that cannot be opened reads as the empty string; the background test polls on that
// emptiness until the pid file has been written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CoreTest, DirectoryAndSocketsAreForThisUserOnly) {
    // The mask drops the file-type bits, leaving only the permission bits: the directory must be
    // 0700 and each socket 0600.
    EXPECT_EQ(ModeOf(core_.Directory()) & 0777, 0700u);
    for (const char* name : {"NXB", "NXB.VXD", "clients"}) {
        SCOPED_TRACE(name);
        const mode_t mode = ModeOf(core_.Path(name));
        EXPECT_TRUE(S_ISSOCK(mode));
        EXPECT_EQ(mode & 0777, 0600u);
    }
    // The pid file holds the decimal pid and a single newline, nothing more.
    EXPECT_EQ(ReadFile(core_.Path("nxbcored.pid")), std::to_string(core_.Pid()) + "\n");
}

TEST_F(CoreTest, ASecondStartIsRefusedWithStatus1) {
    testsupport::ChildProcess second({testsupport::kNxbcoredPath, "--foreground"}, true);
    const auto message = second.ReadErrorLine();
    ASSERT_TRUE(message);
    // The refusal is one error line naming the running core's pid and its directory, then exit
    // status 1.
    EXPECT_EQ(*message, "nxbcored: already running (pid " + std::to_string(core_.Pid()) + ") in " +
                            core_.Directory());
    EXPECT_EQ(second.Wait(), 1);
    // The first core goes on serving.
    auto nt = OpenNt();
    ASSERT_TRUE(nt);
    EXPECT_EQ(nt->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
}

TEST(CoreProcessTest, AnOptionNotUnderstoodEndsWithOneLineAndStatus2) {
    testsupport::TemporaryNxbDirectory directory;
    // Each command line is bad in its own way: a missing value, a value that does not parse, a
    // negative number, a number with a unit, an unknown flag, and an unknown flag after a valid
    // one.
    const std::vector<std::vector<std::string>> commandLines = {
        {"--overflow"},
        {"--overflow", "maybe"},
        {"--block-timeout"},
        {"--block-timeout", "x"},
        {"--block-timeout", "-1"},
        {"--block-timeout", "5ms"},
        {"--bogus"},
        {"--foreground", "--bogus"},
    };
    for (const auto& options : commandLines) {
        std::vector<std::string> argv{testsupport::kNxbcoredPath};
        argv.insert(argv.end(), options.begin(), options.end());
        SCOPED_TRACE(argv.back());
        testsupport::ChildProcess core(argv, true);
        // One line naming the problem; the wording of each is checked with the other programs'.
        const auto message = core.ReadErrorLine();
        ASSERT_TRUE(message);
        // rfind with position 0 matches only at the start, so this tests that the message begins
        // with the program's prefix.
        EXPECT_EQ(message->rfind("nxbcored: ", 0), 0u) << *message;
        EXPECT_EQ(core.Wait(), 2);
    }
    // No pid file in the temporary directory shows that no bad command line got as far as starting
    // a core.
    EXPECT_EQ(ModeOf(directory.Path("nxbcored.pid")), 0u);  // none of them started
}

TEST(CoreProcessTest, ASignalEndsTheCoreCleanly) {
    // Each signal gets a fresh core, so a leftover from the first round cannot affect the second.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        testsupport::NxbCore core;
        ASSERT_TRUE(core.Ok()) << core.Error();
        auto nt = RawDevice::Open(core.Path("NXB"));
        RawMonitor monitor;
        // A registered monitor is connected when the signal comes, so the end can be checked to
        // close it.
        ASSERT_EQ(monitor.Register(*nt, RawMonitor::Form::Nt)->data, Words({0}));
        EXPECT_EQ(core.Stop(signal), 0);
        for (const char* name : {"NXB", "NXB.VXD", "clients", "nxbcored.pid"})
            EXPECT_EQ(ModeOf(core.Path(name)), 0u) << name;
        EXPECT_TRUE(nt->ClosedByPeer());
    }
}

TEST_F(CoreTest, ACoreStartsOverTheSocketsOfOneThatWasKilled) {
    // A killed core cannot clean up, so its socket file stays behind; the new core must start over
    // it.
    ASSERT_EQ(core_.Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(S_ISSOCK(ModeOf(core_.Path("NXB"))));
    testsupport::ChildProcess again({testsupport::kNxbcoredPath, "--foreground"});
    std::unique_ptr<RawDevice> nt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The new core binds its sockets after it starts, so opening is retried for up to 10 seconds.
    while (!(nt = OpenNt()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(nt);
    EXPECT_EQ(nt->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(), 0);
}

TEST(CoreProcessTest, WithoutForegroundTheCoreRunsInTheBackground) {
    char directory[] = "/tmp/nxb-daemon-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    // NXB_DIR sends the core started below to the fresh directory; it is unset at the end so that
    // later children do not inherit it.
    setenv("NXB_DIR", directory, 1);
    testsupport::ChildProcess start({testsupport::kNxbcoredPath});
    // The process started here exits with 0 while the core goes on in another process, whose pid
    // differs from the launcher's.
    EXPECT_EQ(start.Wait(), 0);
    const std::string pidFile = std::string(directory) + "/nxbcored.pid";
    std::string pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((pid = ReadFile(pidFile)).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(pid.empty());
    const pid_t daemon = pid_t(std::stol(pid));
    EXPECT_NE(daemon, start.Pid());
    auto nt = RawDevice::Open(std::string(directory) + "/NXB");
    ASSERT_TRUE(nt);
    EXPECT_EQ(nt->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
    ASSERT_EQ(kill(daemon, SIGTERM), 0);
    // The daemon is no child of ours: its removing the pid file tells that it ended.
    while (ModeOf(pidFile) != 0 &&
           std::chrono::steady_clock::now() < deadline + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ModeOf(pidFile), 0u);
    EXPECT_TRUE(nt->ClosedByPeer());
    unsetenv("NXB_DIR");
    rmdir(directory);
}

TEST_F(CoreTest, AModuleThatDiesLeavesTheListsAtOnce) {
    auto nt = OpenNt();
    auto first = Emit({"--name", "One"});
    auto second = Emit({"--name", "Two"});
    const auto ids = WaitForModules(*nt, 2);
    ASSERT_EQ(ids.size(), 2u);
    first->Kill();
    const auto left = WaitForModules(*nt, 1);
    ASSERT_EQ(left.size(), 1u);
    // A ListDrivers reply is a 4-byte count followed by 75-byte entries; the name is read from the
    // first 6 bytes of the first entry.
    const auto r = nt->Call(nt::kListDrivers, Words({1}), 4 + 75);
    EXPECT_EQ(TextAt(r->data, 4, 6), "Two");
    // Its ids are gone with it.
    EXPECT_EQ(
        nt->Call(nt::kListCategories, Words({ids[0] == left[0] ? ids[1] : ids[0]}), 2532)->data,
        Words({0}));
}

TEST_F(CoreTest, DemoModulesTraceAndRunTheirActions) {
    auto device = OpenNt();
    RawMonitor monitor;
    ASSERT_EQ(monitor.Register(*device, RawMonitor::Form::Nt)->data, Words({0}));
    testsupport::ChildProcess demo(
        {testsupport::kNxbDemoPath, "--modules", "3", "--rate", "50", "--seconds", "2"});
    const auto ids = WaitForModules(*device, 3);
    ASSERT_EQ(ids.size(), 3u);
    std::vector<std::string> names;
    const auto list = device->Call(nt::kListDrivers, Words({3}), 4 + 3 * 75);
    for (size_t i = 0; i < 3; ++i) names.push_back(TextAt(list->data, 4 + 75 * i, 6));
    EXPECT_EQ(names, (std::vector<std::string>{"demo1", "demo2", "demo3"}));
    const auto categories = device->Call(nt::kListCategories, Words({ids[0]}), 2532);
    EXPECT_GE(WordAt(categories->data, 0), 2u);
    // Action entries are 71 bytes after a 4-byte count; the second entry's name starts 4 bytes
    // into it.
    const auto actions = device->Call(nt::kListActions, Words({ids[1], 8}), 4 + 8 * 71);
    ASSERT_GE(WordAt(actions->data, 0), 2u);
    EXPECT_EQ(TextAt(actions->data, 4 + 71 + 4, 6), "hello");
    EXPECT_EQ(device->Call(nt::kExecuteAction, Words({ids[1], 2, 1, 2, 3}), 4)->ok, 1u);

    // ReadAll returns once the demo's output closes, so the summary is complete before Wait; each
    // module reports one "<name> traced <n> lines" line.
    const std::string summary = demo.ReadAll();
    ASSERT_EQ(demo.Wait(), 0);
    std::map<std::string, uint64_t> traced;
    std::smatch m;
    const std::regex summaryLine(R"((\w+) traced (\d+) lines)");
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), summaryLine);
         it != std::sregex_iterator(); ++it)
        traced[(*it)[1]] = std::stoull((*it)[2]);
    ASSERT_EQ(traced.size(), 3u) << summary;

    std::map<std::string, uint64_t> arrived;
    bool hello = false;
    // Blocks are drained until the monitor has been idle for 500 ms; lines are counted by their
    // first word, the module name.
    while (monitor.WaitReady(std::chrono::milliseconds(500))) {
        const auto block = monitor.Take(*device, RawMonitor::Form::Nt);
        ASSERT_TRUE(block);
        for (const std::string& line : *block) {
            arrived[line.substr(0, line.find(' '))]++;
            // A trace line from demo2 ending " hello 1 2 3" is the test's evidence that the action
            // call above ran with its arguments.
            if (line.rfind("demo2 ", 0) == 0 && line.substr(line.size() - 12) == " hello 1 2 3")
                hello = true;
        }
    }
    EXPECT_TRUE(hello);
    for (const auto& [name, count] : traced) {
        EXPECT_GE(count, 50u) << name;  // two seconds at 50 lines a second, and more
        // Equal counts mean no traced line was lost on the way to the monitor.
        EXPECT_EQ(arrived[name], count) << name;
    }
}

// Demo processes with names of their own run side by side; the last name of a prefix fills the
// five characters.
TEST_F(CoreTest, DemoProcessesWithOwnNamesRunSideBySide) {
    auto device = OpenNt();
    testsupport::ChildProcess plain({testsupport::kNxbDemoPath, "--seconds", "30"});
    ASSERT_EQ(WaitForModules(*device, 1).size(), 1u);
    testsupport::ChildProcess named(
        {testsupport::kNxbDemoPath, "--name", "net", "--modules", "12", "--seconds", "30"});
    // The plain demo lists one module, demo1, and the named one lists twelve, net1 to net12; net12
    // fills the five characters, and a set compares them regardless of list order.
    ASSERT_EQ(WaitForModules(*device, 13).size(), 13u);
    const auto list = device->Call(nt::kListDrivers, Words({13}), 4 + 13 * 75);
    std::set<std::string> names, expected{"demo1"};
    for (size_t i = 0; i < 13; ++i) names.insert(TextAt(list->data, 4 + 75 * i, 6));
    for (int i = 1; i <= 12; ++i) expected.insert("net" + std::to_string(i));
    EXPECT_EQ(names, expected);
    // SIGTERM ends both demos before their 30 seconds, and each must exit with 0.
    plain.Signal(SIGTERM);
    named.Signal(SIGTERM);
    EXPECT_EQ(plain.Wait(), 0);
    EXPECT_EQ(named.Wait(), 0);
}

}  // namespace
}  // namespace nxbtest
