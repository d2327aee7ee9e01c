// A module outlives its core: the core is killed and started again while the module floods, the
// new core gets the module back with its switches as they stood and its actions, and every line
// the module traced from the kill on is delivered or reported lost, to the line. A module whose
// process forks stays the parent's: the child's trace calls fail plainly and write nothing, and
// the parent's lines all arrive.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core_test_base.h"
#include "nxb/nxb.h"

namespace nxbtest {
namespace {

using Form = RawMonitor::Form;
using namespace std::chrono_literals;

#ifdef KORVIX_THREAD_SANITIZER
constexpr uint64_t kLinesBefore = 500;
constexpr uint64_t kLinesAfterReturn = 2000;
#else
constexpr uint64_t kLinesBefore = 20000;
constexpr uint64_t kLinesAfterReturn = 200000;
#endif

// What a monitor received of one module's numbered lines.
struct Tally {
    std::vector<uint64_t> numbers;  // in the order they came
    uint64_t lost = 0;              // as the core's loss lines said
    std::vector<std::string> strangers;
};

// Takes blocks until delivered and lost lines of module name add up to count, or a minute has
// passed; the text of each of its lines is its number.
Tally TakeUntil(RawMonitor& monitor, RawDevice& device, const std::string& name, uint64_t count) {
    const std::regex lossLine(R"(^NXB \d\d:\d\d:\d\d,\d\d\d (\d+) trace lines lost$)");
    Tally tally;
    std::smatch m;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (tally.numbers.size() + tally.lost < count &&
           std::chrono::steady_clock::now() < deadline) {
        if (!monitor.WaitReady(100ms)) continue;
        const auto block = monitor.Take(device, Form::Nt);
        if (!block) break;
        for (const std::string& line : *block) {
            if (std::regex_match(line, m, lossLine))
                tally.lost += std::stoull(m[1]);
            else if (line.starts_with(name + " "))
                tally.numbers.push_back(std::stoull(line.substr(line.rfind(' ') + 1)));
            else
                tally.strangers.push_back(line);
        }
    }
    return tally;
}

// Whether the numbers rise one by one from first, leaving out none but those lost.
void ExpectRisingFrom(const std::vector<uint64_t>& numbers, uint64_t first, uint64_t end) {
    for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_GE(numbers[i], i == 0 ? first : numbers[i - 1] + 1) << "line " << i;
        ASSERT_LT(numbers[i], end) << "line " << i;
    }
}

struct ActionCall {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> parameter{0};
};

void OnAction(void* context, uint32_t p1, uint32_t, uint32_t) {
    auto* call = static_cast<ActionCall*>(context);
    call->parameter = p1;
    ++call->calls;
}

// The categories' enabled flag and level, as the core lists them.
std::vector<std::pair<uint32_t, uint32_t>> States(RawDevice& nt, uint32_t id) {
    std::vector<std::pair<uint32_t, uint32_t>> states;
    const auto r = nt.Call(nt::kListCategories, Words({id}), 2532);
    for (uint32_t i = 0; r && i < WordAt(r->data, 0); ++i) {
        const Bytes rec(r->data.begin() + 4 + 79 * i, r->data.begin() + 4 + 79 * (i + 1));
        states.emplace_back(WordAt(rec, 1), WordAt(rec, 2));
    }
    return states;
}

void Trace(nxb_module* module, uint32_t category, uint64_t number) {
    ASSERT_EQ(nxb_trace_str(module, category, 7, std::to_string(number).c_str()), NXB_OK);
}

class ModuleRestartTest : public MonitoredCoreTest {
  protected:
    void SetUp() override {
        MonitoredCoreTest::SetUp();
        if (HasFatalFailure()) return;
        def_.name = "surv";
        def_.description = "outlives its core";
        def_.categories = categories_;
        def_.category_count = 2;
        def_.actions = actions_;
        def_.action_count = 1;
        char error[256] = {};
        ASSERT_EQ(nxb_register(&def_, &module_, error, sizeof error), NXB_OK) << error;
    }
    void TearDown() override { nxb_unregister(module_); }

    // Starts a core in the same NXB directory and opens its NT device once it listens.
    std::unique_ptr<RawDevice> StartAnotherCore() {
        another_ = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{testsupport::kNxbcoredPath, "--foreground"});
        std::unique_ptr<RawDevice> nt;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!(nt = OpenNt()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return nt;
    }

    static constexpr uint32_t kNet = 0;
    static constexpr uint32_t kDisk = 1;
    ActionCall ping_;
    const nxb_category_def categories_[2] = {{"net", "Network", 5}, {"disk", "Disk", 10}};
    const nxb_action_def actions_[1] = {{"ping", "Answers", OnAction, &ping_}};
    nxb_module_def def_{};
    nxb_module* module_ = nullptr;
    std::unique_ptr<testsupport::ChildProcess> another_;
};

TEST_F(ModuleRestartTest, AModuleOutlivesAKilledCoreAndLosesNoLineUncounted) {
    const std::vector<uint32_t> ids = WaitForModules(*device_, 1);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(device_->Call(nt::kSetCategoryLevel, Words({ids[0], 1, 0}), 4));
    ASSERT_TRUE(device_->Call(nt::kSetCategoryLevel, Words({ids[0], 2, 7}), 4));
    const auto statesBefore = States(*device_, ids[0]);
    ASSERT_EQ(statesBefore, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 7}}));
    for (uint64_t i = 0; i < kLinesBefore; ++i) ASSERT_NO_FATAL_FAILURE(Trace(module_, kDisk, i));
    const Tally first = TakeUntil(monitor_, *device_, "surv", kLinesBefore);
    ASSERT_EQ(first.numbers.size() + first.lost, kLinesBefore);

    // From the kill on, the module floods; the lines in between are counted from here.
    ASSERT_EQ(core_.Stop(SIGKILL), 128 + SIGKILL);
    std::atomic<bool> flooding{true};
    std::atomic<uint64_t> traced{kLinesBefore};
    std::atomic<int> failures{0};
    std::thread flood([&] {
        for (uint64_t i = kLinesBefore; flooding.load(std::memory_order_relaxed); ++i) {
            // Filtered out: the category is off, on the new core too.
            if (nxb_trace_str(module_, kNet, 1, "off") != NXB_OK ||
                nxb_trace_str(module_, kDisk, 7, std::to_string(i).c_str()) != NXB_OK)
                ++failures;
            traced.store(i + 1, std::memory_order_relaxed);
        }
    });
    std::unique_ptr<RawDevice> nt = StartAnotherCore();
    const std::vector<uint32_t> back = nt ? WaitForModules(*nt, 1) : std::vector<uint32_t>{};
    if (back.size() != 1) {
        flooding = false;
        flood.join();
        FAIL() << "the module did not register again";
    }
    // The core lists the module a moment before the library's new ring is live; lines traced
    // in between count as lost with the gap. The count of lines after the return starts once a
    // flush finds the module linked again.
    const auto linked = std::chrono::steady_clock::now() + 10s;
    while (nxb_flush(module_) != NXB_OK && std::chrono::steady_clock::now() < linked)
        std::this_thread::sleep_for(1ms);
    const uint64_t atReturn = traced.load();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (traced.load() < atReturn + kLinesAfterReturn &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    flooding = false;
    flood.join();
    EXPECT_EQ(failures.load(), 0) << "a trace call failed while the core was away";

    EXPECT_EQ(States(*nt, back[0]), statesBefore);
    ASSERT_TRUE(nt->Call(nt::kExecuteAction, Words({back[0], 1, 42, 0, 0}), 4));
    // The handler runs on the library's thread once the core's message has come.
    const auto called = std::chrono::steady_clock::now() + 10s;
    while (ping_.calls.load() == 0 && std::chrono::steady_clock::now() < called)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ping_.calls.load(), 1);
    EXPECT_EQ(ping_.parameter.load(), 42u);

    RawMonitor monitor;
    ASSERT_EQ(monitor.Register(*nt, Form::Nt)->data, Words({0}));
    const uint64_t sinceKill = traced.load() - kLinesBefore;
    const Tally second = TakeUntil(monitor, *nt, "surv", sinceKill);
    EXPECT_EQ(second.numbers.size() + second.lost, sinceKill);
    EXPECT_GT(second.lost, 0u) << "lines traced while no core ran are reported lost";
    EXPECT_GT(second.numbers.size(), 0u);
    EXPECT_TRUE(second.strangers.empty()) << second.strangers.front();
    ExpectRisingFrom(second.numbers, kLinesBefore, traced.load());
    RecordProperty("traced_since_kill", std::to_string(sinceKill));
    RecordProperty("delivered", std::to_string(second.numbers.size()));
    RecordProperty("reported_lost", std::to_string(second.lost));
}

TEST_F(ModuleRestartTest, AModuleWhoseCoreStaysAwayTracesOnAndUnregistersAtOnce) {
    ASSERT_EQ(core_.Stop(SIGKILL), 128 + SIGKILL);
    for (uint64_t i = 0; i < 1000; ++i) ASSERT_NO_FATAL_FAILURE(Trace(module_, kDisk, i));
    EXPECT_EQ(nxb_enabled(module_, kDisk, 3), 1);
    // Once the library's thread has found the core gone, a flush says so instead of waiting.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int flushed = NXB_OK;
    while ((flushed = nxb_flush(module_)) == NXB_OK && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(flushed, NXB_E_CLOSED) << "no core has the module now";
    // TearDown unregisters while the library waits for a core: it must not hang.
}

// A child forked from a module's process traces into nothing and says so; the parent traces on,
// before, while and after the child lives, and every line of its arrives.
TEST_F(ModuleRestartTest, AForkedChildTracesNothingAndTheParentLosesNoLine) {
    constexpr uint64_t kLines = 3000;
    for (uint64_t i = 0; i < kLines; ++i) ASSERT_NO_FATAL_FAILURE(Trace(module_, kDisk, i));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int wrong = 0;
        for (uint64_t i = 0; i < 2 * kLines; ++i)
            if (nxb_trace_str(module_, kDisk, 7, "child") != NXB_E_CLOSED) ++wrong;
        if (nxb_enabled(module_, kDisk, 7) != 0) wrong += 1000;
        if (nxb_flush(module_) != NXB_E_CLOSED) wrong += 2000;
        nxb_unregister(module_);
        _exit(wrong == 0 ? 0 : 1);
    }
    for (uint64_t i = kLines; i < 2 * kLines; ++i)
        ASSERT_NO_FATAL_FAILURE(Trace(module_, kDisk, i));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (uint64_t i = 2 * kLines; i < 3 * kLines; ++i)
        ASSERT_NO_FATAL_FAILURE(Trace(module_, kDisk, i));
    EXPECT_EQ(nxb_flush(module_), NXB_OK);

    const Tally tally = TakeUntil(monitor_, *device_, "surv", 3 * kLines);
    EXPECT_EQ(tally.lost, 0u);
    EXPECT_TRUE(tally.strangers.empty()) << tally.strangers.front();
    ASSERT_EQ(tally.numbers.size(), 3 * kLines);
    for (uint64_t i = 0; i < tally.numbers.size(); ++i) ASSERT_EQ(tally.numbers[i], i);
}

}  // namespace
}  // namespace nxbtest
