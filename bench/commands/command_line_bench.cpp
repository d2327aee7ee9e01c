// A command line against 20 modules registered with the real core, over the real socket:
// its median latency beside the median of the same run's 62 bare request round trips (the
// requests of one registry rebuild, issued straight to the driver link). Also the cost of
// IsModuleName, which the trace view asks for every trace line, beside a plain
// case-sensitive search of the same names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_interpreter.h"
#include "commands/run_command_line.h"
#include "driverlink/protocol.h"
#include "nxb_fixture.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/messages.h"
#include "platform/queue_message_loop.h"

namespace {

constexpr int kModules = 20;
constexpr int kCategories = 3;
constexpr int kActions = 2;

std::string ModuleName(int index) {
    char name[8];
    std::snprintf(name, sizeof name, "m%02d", index);
    return name;
}

// Stands in for the active view and the main frame: copies each sent text, as the view does.
class CopyingReceiver final : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t message, platform::WParam wParam,
                           platform::LParam lParam) override {
        const bool text = wParam == platform::OUT_TEXT || wParam == platform::OUT_ECHO;
        if (message == platform::WM_CMDOUTPUT && text && lParam != 0) {
            last_ = reinterpret_cast<const char*>(lParam);
        }
        return 0;
    }

  private:
    std::string last_;
};

// The core, its 20 modules and the monitor's side: device, loop, view and interpreter.
struct World {
    testsupport::NxbCore core;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> modules;
    platform::QueueMessageLoop loop;  // runs on the benchmark's thread
    CopyingReceiver view;
    CopyingReceiver frame;
    std::unique_ptr<commands::CommandInterpreter> interpreter;
    std::string error;

    World() {
        if (!core.Ok()) {
            error = core.Error();
            return;
        }
        for (int i = 0; i < kModules; ++i) modules.push_back(StartModule(ModuleName(i)));
        uint32_t openError = 0;
        auto device = platform::OpenDevice("\\\\.\\NXB", &openError);
        if (device == nullptr) {
            error = "device open failed: " + std::to_string(openError);
            return;
        }
        driverlink::PlatformMode = 2;
        driverlink::InstallDevice(device);
        platform::Application::Instance().SetLoop(&loop);
        platform::Application::Instance().SetActiveView(&view);
        platform::Application::Instance().SetMainFrame(&frame);
        interpreter = std::make_unique<commands::CommandInterpreter>();
        if (!WaitForModules()) error = "the modules did not all register";
    }

    ~World() {
        platform::Application::Instance().SetActiveView(nullptr);
        platform::Application::Instance().SetMainFrame(nullptr);
        platform::Application::Instance().SetLoop(nullptr);
        interpreter.reset();
        driverlink::InstallDevice(nullptr);
    }

    static std::unique_ptr<testsupport::ChildProcess> StartModule(const std::string& name) {
        std::vector<std::string> args = {testsupport::kNxbEmitPath, "--name", name};
        for (int c = 0; c < kCategories; ++c) {
            args.insert(args.end(), {"--category", "c" + std::to_string(c) + ":Category:5"});
        }
        for (int a = 0; a < kActions; ++a) {
            args.insert(args.end(), {"--action", "a" + std::to_string(a) + ":Action"});
        }
        return std::make_unique<testsupport::ChildProcess>(std::move(args));
    }

    bool WaitForModules() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (interpreter->GetModuleCount() != kModules) {
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
};

World* g_world = nullptr;

// The 62 requests of one rebuild, straight to the driver link.
void BareRebuildRequests() {
    uint32_t count = 0;
    driverlink::GetListOfAllClientDriver(0, nullptr, &count);
    std::vector<driverlink::ClientDriverRecord> records(count);
    driverlink::GetListOfAllClientDriver(count, records.data(), &count);
    driverlink::CategoryRecord categories[driverlink::kMaxCategories];
    std::array<driverlink::ActionRecord, kActions> actions;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        driverlink::GetListOfCategories(records[i].driverId, &n, categories);
        driverlink::GetListOfActions(records[i].driverId, 0, nullptr, &n);
        driverlink::GetListOfActions(records[i].driverId, std::min<uint32_t>(n, kActions),
                                     actions.data(), &n);
    }
}

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

template <class F>
double Microseconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

// One level change per line, alternating, so the module always reports exactly one change.
void BM_CommandLineBesideBareRoundTrips(benchmark::State& state) {
    if (g_world == nullptr || !g_world->error.empty()) {
        state.SkipWithError(g_world ? g_world->error.c_str() : "no world");
        return;
    }
    testsupport::ChildProcess& module = *g_world->modules[7];
    std::vector<double> commandSamples;
    std::vector<double> bareSamples;
    int level = 4;
    for (auto _ : state) {
        const std::string line = "m07 c1 " + std::to_string(level);
        level = level == 4 ? 5 : 4;
        const double command = Microseconds([&] {
            commands::RunCommandLine(*g_world->interpreter, line);
            g_world->loop.RunPending();
        });
        const double bare = Microseconds(BareRebuildRequests);
        state.SetIterationTime(command / 1e6);
        commandSamples.push_back(command);
        bareSamples.push_back(bare);
        state.PauseTiming();
        if (!module.ReadLine()) state.SkipWithError("the module did not report the change");
        state.ResumeTiming();
    }
    const double commandMedian = Median(commandSamples);
    const double bareMedian = Median(bareSamples);
    state.counters["command_median_us"] = commandMedian;
    state.counters["bare62_median_us"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? commandMedian / bareMedian : 0;
}
BENCHMARK(BM_CommandLineBesideBareRoundTrips)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

// Trace words as they start trace lines: registered names in several cases, and misses.
const std::vector<std::string>& TraceWords() {
    static const std::vector<std::string> words = {"m07",    "M13", "m19", "NXB", "m00",
                                                   "Korvix", "m2",  "x",   "M05", "trace"};
    return words;
}

size_t CountRegistered(int rounds) {
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& word : TraceWords()) {
            found += g_world->interpreter->IsModuleName(word);
        }
    }
    return found;
}

// Baseline: a case-sensitive search of the same words among the 20 names as typed.
size_t CountPlainMatches(const std::vector<std::string>& names, int rounds) {
    size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& word : TraceWords()) {
            found += std::find(names.begin(), names.end(), word) != names.end();
        }
    }
    return found;
}

void BM_IsModuleNameBesidePlainSearch(benchmark::State& state) {
    if (g_world == nullptr || !g_world->error.empty()) {
        state.SkipWithError("no world");
        return;
    }
    constexpr int kRounds = 1000;
    const double words = double(kRounds * TraceWords().size());
    std::vector<std::string> names;
    for (int i = 0; i < kModules; ++i) names.push_back(ModuleName(i));
    std::vector<double> lookupSamples;
    std::vector<double> plainSamples;
    size_t found = 0;
    for (auto _ : state) {
        const double lookup = Microseconds([&] { found += CountRegistered(kRounds); });
        const double plain = Microseconds([&] { found += CountPlainMatches(names, kRounds); });
        state.SetIterationTime(lookup / 1e6);
        lookupSamples.push_back(lookup * 1000 / words);
        plainSamples.push_back(plain * 1000 / words);
    }
    benchmark::DoNotOptimize(found);
    const double lookupMedian = Median(lookupSamples);
    const double plainMedian = Median(plainSamples);
    state.counters["lookup_ns_per_word"] = lookupMedian;
    state.counters["plain_search_ns_per_word"] = plainMedian;
    state.counters["ratio"] = plainMedian > 0 ? lookupMedian / plainMedian : 0;
}
BENCHMARK(BM_IsModuleNameBesidePlainSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        World world;
        g_world = &world;
        benchmark::RunSpecifiedBenchmarks();
        g_world = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
