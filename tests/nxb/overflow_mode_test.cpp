// What a monitor that cannot keep up costs a module's threads in each overflow mode, against the
// real core and the library's real lanes: dropping counts every line it could not hand on, so
// that the lines delivered and the lines reported lost add up to those traced; blocking loses
// none, however many threads share the module's ring.
#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core_test_base.h"
#include "nxb/nxb.h"

namespace nxbtest {
namespace {

using namespace std::chrono_literals;
using Form = RawMonitor::Form;

// What a monitor that takes a block now and then saw of one module.
struct Seen {
    uint64_t delivered = 0;
    uint64_t lost = 0;
};

// Takes blocks with a pause after each until nothing more comes for a while after done() holds.
template <class Done>
Seen TakeSlowly(RawMonitor& monitor, RawDevice& device, const std::string& module,
                std::chrono::milliseconds pause, Done done) {
    static const std::regex lossLine(R"(^NXB \d\d:\d\d:\d\d,\d\d\d (\d+) trace lines lost$)");
    Seen seen;
    std::smatch m;
    for (;;) {
        if (!monitor.WaitReady(1000ms)) {
            if (done()) return seen;
            continue;
        }
        const auto block = monitor.Take(device, Form::Nt);
        if (!block) return seen;
        for (const std::string& line : *block) {
            if (std::regex_match(line, m, lossLine)) {
                seen.lost += std::stoull(m[1]);
            } else if (line.starts_with(module + " ")) {
                ++seen.delivered;
            }
        }
        std::this_thread::sleep_for(pause);
    }
}

void Register(const char* name, nxb_module** module) {
    nxb_module_def def{};
    def.name = name;
    def.description = "a module of this test";
    char error[256] = {};
    ASSERT_EQ(nxb_register(&def, module, error, sizeof error), NXB_OK) << error;
}

// How a module's threads trace: each its lines of about 70 bytes, as fast as it can or with a
// pause of a millisecond after every burst lines.
struct Tracing {
    size_t threads;
    size_t lines;
    size_t burst = 0;  // 0: no pauses
};

// Registers a module whose threads trace while the monitor takes blocks with a pause after each;
// what the monitor saw once the module flushed.
Seen TraceIntoMonitor(RawMonitor& monitor, RawDevice& device, const char* name,
                      const Tracing& tracing, std::chrono::milliseconds pause) {
    nxb_module* module = nullptr;
    Register(name, &module);
    if (module == nullptr) return {};
    std::vector<std::thread> flood;
    for (size_t t = 0; t < tracing.threads; ++t)
        flood.emplace_back([module, t, tracing] {
            const std::string text = "thread " + std::to_string(t) + " " + std::string(40, 'x');
            for (size_t i = 0; i < tracing.lines; ++i) {
                nxb_trace(module, NXB_NO_CATEGORY, 1, text.data(), text.size());
                if (tracing.burst != 0 && i % tracing.burst == tracing.burst - 1)
                    std::this_thread::sleep_for(1ms);
            }
        });
    std::atomic<bool> traced{false};
    std::thread joiner([&] {
        for (auto& thread : flood) thread.join();
        nxb_flush(module);
        traced = true;
    });
    const Seen seen = TakeSlowly(monitor, device, name, pause, [&] { return traced.load(); });
    joiner.join();
    nxb_unregister(module);
    return seen;
}

#ifdef KORVIX_THREAD_SANITIZER
constexpr size_t kScale = 10;
#else
constexpr size_t kScale = 1;
#endif

// Four threads trace far more than the lanes and the core's queue hold while the monitor takes a
// block every few milliseconds.
TEST_F(MonitoredCoreTest, DroppingCountsEveryLineThatASlowMonitorMissed) {
    constexpr size_t kThreads = 4;
    const size_t lines = 200000 / kScale;
    const Seen seen = TraceIntoMonitor(monitor_, *device_, "drop", {kThreads, lines}, 5ms);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(seen.delivered + seen.lost, kThreads * lines);
#ifndef KORVIX_THREAD_SANITIZER  // too slow there to be sure the lanes overflowed
    EXPECT_GT(seen.lost, 0u);
#endif
    EXPECT_GT(seen.delivered, 0u);
}

// Dropping is for a monitor that cannot keep up: four threads that trace at a pace the monitor
// follows (some 20000 lines a second each, while a lane holds 15000) lose not one line.
TEST_F(MonitoredCoreTest, DroppingLosesNothingWhileTheMonitorKeepsUp) {
    constexpr size_t kThreads = 4;
    const size_t lines = 10000 / kScale;
    const Seen seen = TraceIntoMonitor(monitor_, *device_, "pace",
                                       {.threads = kThreads, .lines = lines, .burst = 20}, 0ms);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(seen.lost, 0u);
    EXPECT_EQ(seen.delivered, kThreads * lines);
}

// Threads that come and go one after another while the monitor takes nothing: each leaves its
// lines in the lane it gave back. Together they write twice what one lane of 1 MiB holds, far
// less than the ring holds, and not one line may be lost (the core drops in this test): a thread
// must not take a lane whose unread lines leave it less room than another free lane has.
TEST_F(MonitoredCoreTest, ThreadsThatComeAndGoSpreadOverTheLanesTheCoreHasNotRead) {
    constexpr size_t kThreads = 24;
    constexpr size_t kLines = 800;  // of about 130 bytes: some 100 KiB a thread
    nxb_module* module = nullptr;
    ASSERT_NO_FATAL_FAILURE(Register("wave", &module));
    // The first lane, the large one, stays held meanwhile, as by a program's main thread.
    std::promise<void> release;
    std::promise<void> holding;
    std::thread holder([&] {
        nxb_trace_str(module, NXB_NO_CATEGORY, 1, "holder");
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    const std::string text(100, 'x');
    for (size_t t = 0; t < kThreads; ++t)
        std::thread([&] {
            for (size_t i = 0; i < kLines; ++i)
                nxb_trace(module, NXB_NO_CATEGORY, 1, text.data(), text.size());
        }).join();
    release.set_value();
    holder.join();
    nxb_flush(module);
    const Seen seen = TakeSlowly(monitor_, *device_, "wave", 0ms, [] { return true; });
    nxb_unregister(module);
    EXPECT_EQ(seen.lost, 0u);
    EXPECT_EQ(seen.delivered, kThreads * kLines + 1);
}

// A core that makes full lanes wait, with a bound far beyond any stall of this test.
class BlockingCoreTest : public MonitoredCoreTest, public ::testing::WithParamInterface<size_t> {
  protected:
    BlockingCoreTest()
        : MonitoredCoreTest({{"--overflow", "block", "--block-timeout", "600000"}, {}, 0}) {}
};

TEST_P(BlockingCoreTest, ManyThreadsOfOneModuleLoseNothing) {
    const size_t threads = GetParam();
    const size_t lines = 40000 / kScale;
    const Seen seen = TraceIntoMonitor(monitor_, *device_, "block", {threads, lines}, 1ms);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(seen.lost, 0u);
    EXPECT_EQ(seen.delivered, threads * lines);
}

INSTANTIATE_TEST_SUITE_P(Threads, BlockingCoreTest, ::testing::Values(16, 32));

}  // namespace
}  // namespace nxbtest
