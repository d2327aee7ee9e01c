// Modules' trace rings against the real core: a module that traces from more threads than its ring
// has lanes, a module killed while it writes its ring, and rings a module hands over that the
// core must not take, which cost no other module a line and never the core its life.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/socket_io.h"
#include "core_test_base.h"
#include "nxb/nxb.h"
#include "protocol/client_protocol.h"
#include "protocol/trace_ring.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

using Form = RawMonitor::Form;
using namespace std::chrono_literals;

// Takes blocks until the lines of module keep numbered 0 .. count-1 have arrived or the time is
// up; those lines, in the order they came.
std::vector<std::string> CollectModuleLines(RawMonitor& monitor, RawDevice& device,
                                            const std::string& keep, size_t count) {
    std::vector<std::string> kept;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kept.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (!monitor.WaitReady(std::chrono::milliseconds(100))) continue;
        const auto block = monitor.Take(device, Form::Nt);
        if (!block) break;
        for (const std::string& line : *block)
            if (line.starts_with(keep + " ")) kept.push_back(line.substr(line.rfind(' ') + 1));
    }
    return kept;
}

// Registers a module through the library.
void Register(const char* name, nxb_module** module) {
    nxb_module_def def{};
    def.name = name;
    def.description = "a module of this test";
    char error[256] = {};
    ASSERT_EQ(nxb_register(&def, module, error, sizeof error), NXB_OK) << error;
}

// A module traces from more threads than its ring has own lanes, in two waves: the second comes
// after the first has ended and given its lanes back. Every thread's lines arrive, in its order.
TEST_F(MonitoredCoreTest, EveryThreadOfAModuleKeepsTheOrderOfItsLines) {
#ifdef KORVIX_THREAD_SANITIZER
    constexpr int kLines = 100;
#else
    constexpr int kLines = 2000;
#endif
    constexpr size_t kThreads = nxb::ring::kOwnLanes + 4;
    nxb_module* module = nullptr;
    ASSERT_NO_FATAL_FAILURE(Register("lanes", &module));
    for (int wave = 0; wave < 2; ++wave) {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < kThreads; ++t)
            threads.emplace_back([module, wave, t] {
                const std::string name = std::to_string(wave) + "." + std::to_string(t) + ".";
                for (int i = 0; i < kLines; ++i)
                    nxb_trace_str(module, NXB_NO_CATEGORY, 1, (name + std::to_string(i)).c_str());
            });
        for (auto& thread : threads) thread.join();
    }
    const size_t total = 2 * kThreads * kLines;
    const std::vector<std::string> lines = CollectModuleLines(monitor_, *device_, "lanes", total);
    nxb_unregister(module);
    ASSERT_EQ(lines.size(), total);
    std::map<std::string, int> next;  // per "wave.thread."
    for (const std::string& line : lines) {
        const size_t dot = line.rfind('.');
        ASSERT_NE(dot, std::string::npos) << line;
        int& expected = next[line.substr(0, dot + 1)];
        ASSERT_EQ(line.substr(dot + 1), std::to_string(expected)) << line;
        ++expected;
    }
    EXPECT_EQ(next.size(), 2 * kThreads);
}

// The library reads the clock once a millisecond and asks the processor's counter in between
// (protocol/stamp_clock.h): every line still carries the millisecond of its call, as clock reads
// just before and after the call show it.
TEST_F(MonitoredCoreTest, EveryLineCarriesTheMillisecondOfItsCall) {
#ifdef KORVIX_THREAD_SANITIZER
    constexpr size_t kLines = 5000;
#else
    constexpr size_t kLines = 150000;
#endif
    nxb_module* module = nullptr;
    ASSERT_NO_FATAL_FAILURE(Register("stamp", &module));
    // Milliseconds of the local day, as the core's offset of local time shows them.
    const auto msOfDay = [](const timespec& t) {
        tm local{};
        localtime_r(&t.tv_sec, &local);
        const int64_t second = (int64_t(t.tv_sec) + local.tm_gmtoff) % 86400;
        return second * 1000 + t.tv_nsec / 1000000;
    };
    std::vector<std::pair<int64_t, int64_t>> calls(kLines);
    for (size_t i = 0; i < kLines; ++i) {
        timespec before{}, after{};
        clock_gettime(CLOCK_REALTIME, &before);
        const std::string text = std::to_string(i);
        ASSERT_EQ(nxb_trace(module, NXB_NO_CATEGORY, 1, text.data(), text.size()), NXB_OK);
        clock_gettime(CLOCK_REALTIME, &after);
        calls[i] = {msOfDay(before), msOfDay(after)};
        // Now and then a pause, so that the counter is measured across gaps too.
        if (i % 10000 == 9999) std::this_thread::sleep_for(1ms);
    }
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (lines.size() < kLines && std::chrono::steady_clock::now() < deadline) {
        if (!monitor_.WaitReady(100ms)) continue;
        const auto block = monitor_.Take(*device_, Form::Nt);
        ASSERT_TRUE(block);
        for (const std::string& line : *block)
            if (line.starts_with("stamp ")) lines.push_back(line);
    }
    nxb_unregister(module);
    ASSERT_EQ(lines.size(), kLines);
    size_t checked = 0;
    for (size_t i = 0; i < kLines; ++i) {
        const std::string& line = lines[i];
        ASSERT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(i)) << line;
        const auto [from, to] = calls[i];
        if (to < from) continue;  // midnight passed
        const int64_t shown =
            std::stoll(line.substr(6, 2)) * 3600000 + std::stoll(line.substr(9, 2)) * 60000 +
            std::stoll(line.substr(12, 2)) * 1000 + std::stoll(line.substr(15, 3));
        ASSERT_GE(shown, from) << "line " << i << ": " << line;
        ASSERT_LE(shown, to) << "line " << i << ": " << line;
        ++checked;
    }
    EXPECT_GT(checked, kLines / 2);
}

// Modules that trace faster than the core can move their lines, while no monitor is there to take
// them, leave the core answering: a monitor that comes registers at once and gets the newest
// lines, the loss line first.
TEST_F(CoreTest, ModulesFloodingACoreWithoutAMonitorLeaveItAnswering) {
    testsupport::ChildProcess flood(
        {testsupport::kNxbDemoPath, "--modules", "4", "--rate", "0", "--seconds", "60"});
    auto device = OpenNt();
    ASSERT_TRUE(device);
    ASSERT_EQ(WaitForModules(*device, 4).size(), 4u);
    std::this_thread::sleep_for(1s);  // the queue overflows meanwhile
    RawMonitor monitor;
    const auto reply = monitor.Register(*device, Form::Nt);
    ASSERT_TRUE(reply) << "the core does not answer";
    ASSERT_EQ(reply->data, Words({0}));
    ASSERT_TRUE(monitor.WaitReady(10s));
    const auto block = monitor.Take(*device, Form::Nt);
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->empty());
#ifndef KORVIX_THREAD_SANITIZER  // too slow there to be sure the queue overflowed
    EXPECT_TRUE(block->at(0).starts_with("NXB ") && block->at(0).ends_with(" trace lines lost"))
        << block->at(0);
#endif
    flood.Kill();
}

// Flooding modules, each tracing from more threads than its ring has own lanes, are killed one
// after another, most of them in the middle of writing lines into several lanes, while another
// module traces numbered lines: those all arrive, in order, and the core lives.
TEST_F(MonitoredCoreTest, ModulesKilledWhileTheyWriteTheirRingsCostNoOtherModuleALine) {
    constexpr size_t kKept = 3000;
    auto keep = Emit({"--name", "keep"});
    std::thread killer([&] {
        for (int round = 0; round < 8; ++round) {
            testsupport::ChildProcess flood({testsupport::kNxbDemoPath, "--modules", "2",
                                             "--threads", std::to_string(nxb::ring::kOwnLanes + 2),
                                             "--rate", "0"});
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + 10 * round));
            flood.Kill();
        }
    });
    for (size_t i = 0; i < kKept; ++i) ASSERT_TRUE(keep->WriteLine("line " + std::to_string(i)));
    const std::vector<std::string> kept = CollectModuleLines(monitor_, *device_, "keep", kKept);
    killer.join();
    ASSERT_EQ(kept.size(), kKept);
    for (size_t i = 0; i < kKept; ++i) ASSERT_EQ(kept[i], std::to_string(i));
    EXPECT_EQ(device_->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
    EXPECT_EQ(WaitForModules(*device_, 1).size(), 1u);
}

// A line traced to a core that has nothing to do reaches a waiting monitor at once, whether the
// core still watches the ring after the line before or has gone to sleep; and a take that leaves
// nothing behind is followed by no signal. The bound is far above any delivery: a wake-up the
// core misses would hold the line for good.
TEST_F(MonitoredCoreTest, ALineTracedToAnIdleCoreReachesAWaitingMonitorAtOnce) {
    auto emit = Emit({"--name", "Disk"});
    ASSERT_EQ(WaitForModules(*device_, 1).size(), 1u);
    const std::chrono::milliseconds pauses[] = {0ms, 2ms, 50ms, 500ms, 0ms};
    int line = 0;
    for (const auto pause : pauses) {
        SCOPED_TRACE("after a pause of " + std::to_string(pause.count()) + " ms");
        std::this_thread::sleep_for(pause);
        ASSERT_TRUE(emit->WriteLine("line " + std::to_string(line)));
        ASSERT_TRUE(monitor_.WaitReady(5s));
        const auto block = monitor_.Take(*device_, Form::Nt);
        ASSERT_TRUE(block);
        ASSERT_EQ(block->size(), 1u);
        EXPECT_TRUE(block->at(0).ends_with(" line " + std::to_string(line++))) << block->at(0);
        EXPECT_FALSE(monitor_.WaitReady(20ms)) << "a signal for an empty half";
    }
}

// While the monitor has not taken a signalled block, the lines that come meanwhile go on into
// that block and then into the next ones, in order: the first block holds more than the line
// that it was signalled for.
TEST_F(MonitoredCoreTest, LinesThatComeBeforeTheMonitorTakesTheBlockKeepTheirOrder) {
    constexpr size_t kLines = 2000;  // about four halves
    auto emit = Emit({"--name", "Disk"});
    ASSERT_TRUE(emit->WriteLine("0"));
    ASSERT_TRUE(monitor_.WaitReady(10s));
    std::string rest;
    for (size_t i = 1; i < kLines; ++i)
        rest += std::to_string(i) + ' ' + std::string(50, 'x') + '\n';
    ASSERT_TRUE(emit->Write(rest));
    emit->CloseStdin();
    ASSERT_EQ(emit->Wait(), 0);  // the module has written every line into its ring

    std::vector<std::string> lines;
    size_t firstBlock = 0;
    while (lines.size() < kLines) {
        const auto block = monitor_.Take(*device_, Form::Nt);
        ASSERT_TRUE(block);
        if (firstBlock == 0) firstBlock = block->size();
        lines.insert(lines.end(), block->begin(), block->end());
        if (lines.size() < kLines) {
            ASSERT_TRUE(monitor_.WaitReady(10s)) << lines.size();
        }
    }
    EXPECT_GT(firstBlock, 1u);
    ASSERT_EQ(lines.size(), kLines);
    for (size_t i = 0; i < kLines; ++i) {
        const std::string text = lines[i].substr(lines[i].find(' ', lines[i].find(' ') + 1) + 1);
        ASSERT_EQ(text.substr(0, text.find(' ')), std::to_string(i)) << lines[i];
    }
}

// Modules that flood their rings at once share the halves: each gets a fair part of them, none
// waits behind the others.
TEST_F(MonitoredCoreTest, FloodingModulesShareTheHalves) {
    constexpr int kModules = 4;
    testsupport::ChildProcess flood({testsupport::kNxbDemoPath, "--modules",
                                     std::to_string(kModules), "--rate", "0", "--seconds", "2"});
    std::map<std::string, uint64_t> perModule;
    uint64_t total = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
        if (!monitor_.WaitReady(100ms)) continue;
        const auto block = monitor_.Take(*device_, Form::Nt);
        ASSERT_TRUE(block);
        for (const std::string& line : *block) {
            if (!line.starts_with("demo")) continue;
            ++perModule[line.substr(0, line.find(' '))];
            ++total;
        }
    }
    ASSERT_EQ(perModule.size(), size_t(kModules));
    for (const auto& [name, lines] : perModule)
        EXPECT_GE(lines * kModules * 4, total) << name << ": " << lines << " of " << total;
}

// A module that traces a line now and then shows it to the core without moving the mark the core
// polls, and the core looks for such lines before it sleeps. While other modules flood and the
// monitor takes every block at once, the core never sleeps: the quiet module's lines still arrive
// while the flood goes on.
TEST_F(MonitoredCoreTest, AQuietModulesLinesArriveWhileOthersFlood) {
    constexpr size_t kQuietLines = 10;
    testsupport::ChildProcess flood(
        {testsupport::kNxbDemoPath, "--modules", "2", "--rate", "0", "--seconds", "60"});
    auto quiet = Emit({"--name", "quiet"});
    ASSERT_EQ(WaitForModules(*device_, 3).size(), 3u);
    std::thread writer([&] {
        for (size_t i = 0; i < kQuietLines; ++i) {
            std::this_thread::sleep_for(50ms);
            quiet->WriteLine("line " + std::to_string(i));
        }
    });
    const std::vector<std::string> kept =
        CollectModuleLines(monitor_, *device_, "quiet", kQuietLines);
    writer.join();
    flood.Kill();
    ASSERT_EQ(kept.size(), kQuietLines);
    for (size_t i = 0; i < kQuietLines; ++i) EXPECT_EQ(kept[i], std::to_string(i));
}

// Rings the core must refuse, and a ring whose module lies about what it published: each closes
// its own module only, and a good module's lines still arrive.
TEST_F(MonitoredCoreTest, ARingTheCoreCannotTrustClosesItsModuleOnly) {
    struct Case {
        const char* what;
        size_t size;
        bool sealed;
        int descriptors;
        int lieInLane;  // publishes bytes there that hold no line of this module; -1: none
        size_t lieInMark = nxb::ring::kCommittedWord;
    } cases[] = {
        {"a mapping that may shrink", nxb::ring::kFileBytes, false, 2, -1},
        {"a mapping too small", nxb::ring::kFileBytes - 1, true, 2, -1},
        {"one descriptor only", nxb::ring::kFileBytes, true, 1, -1},
        {"a published mark beyond an own lane", nxb::ring::kFileBytes, true, 2,
         int(nxb::ring::kOwnLanes - 1)},
        {"a written mark beyond an own lane", nxb::ring::kFileBytes, true, 2, 0,
         nxb::ring::kWrittenWord},
        {"a published mark beyond the shared lane", nxb::ring::kFileBytes, true, 2,
         int(nxb::ring::kSharedLane)},
    };
    auto good = Emit({"--name", "good"});
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawModule hostile(core_.Path("clients"));
        ASSERT_TRUE(hostile.Register("bad"));
        const int fds[2] = {MakeRingMapping(c.size, c.sealed), eventfd(0, EFD_CLOEXEC)};
        std::vector<uint8_t> frame;
        nxb::wire::EncodeAttachRing(&frame);
        ASSERT_TRUE(platform::SendWithDescriptors(hostile.Fd(), frame.data(), frame.size(), fds,
                                                  size_t(c.descriptors)));
        if (c.lieInLane >= 0) {
            void* ring =
                mmap(nullptr, nxb::ring::kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fds[0], 0);
            ASSERT_NE(ring, MAP_FAILED);
            const uint64_t beyond = uint64_t(1) << 40;
            std::memcpy(static_cast<uint8_t*>(ring) +
                            nxb::ring::LaneWordOffset(size_t(c.lieInLane), c.lieInMark),
                        &beyond, sizeof beyond);
            const uint64_t one = 1;
            ASSERT_EQ(write(fds[1], &one, sizeof one), ssize_t(sizeof one));
            munmap(ring, nxb::ring::kFileBytes);
        }
        close(fds[0]);
        close(fds[1]);
        EXPECT_TRUE(hostile.ClosedByCore());
        const std::string line = "still here " + std::to_string(round++);
        ASSERT_TRUE(good->WriteLine(line));
        const auto kept = CollectModuleLines(monitor_, *device_, "good", 1);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], std::to_string(round - 1));
    }
}

}  // namespace
}  // namespace nxbtest
