// switch_stall_bench [--rounds N] [--seconds S] [--paced-rate R]: how long a monitor's category
// switch takes, and how many lines of a flooding module are lost meanwhile, when the module the
// switch changes applies it late: its category listener sleeps 900 ms, and it registers again
// whenever the core drops it. The monitor asks for the switches on the handle with which it
// takes its blocks, as the monitors do. Beside it, in the same run, the same switches to a module
// that applies them at once.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bare_monitor.h"
#include "nxb/nxb.h"
#include "nxb_fixture.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace wire = nxb::wire;

constexpr auto kSwitchEvery = 250ms;
constexpr auto kLateListener = 900ms;

void SleepingListener(void* sleep, unsigned, const char*, int, int) {
    if (*static_cast<bool*>(sleep)) std::this_thread::sleep_for(kLateListener);
}

// The module the switches change; registered again whenever the core has dropped it.
class SwitchedModule {
  public:
    explicit SwitchedModule(bool late) : late_(late) { Register(); }
    ~SwitchedModule() {
        if (module_ != nullptr) nxb_unregister(module_);
    }
    void RegisterAgainWhenDropped() {
        if (nxb_trace_str(module_, NXB_NO_CATEGORY, 1, "alive") != NXB_E_CLOSED) return;
        nxb_unregister(module_);
        ++registrations_;
        Register();
    }
    int Registrations() const { return registrations_; }

  private:
    void Register() {
        static const nxb_category_def category{"io", "switched by the benchmark", 5};
        nxb_module_def def{"sw", "", &category, 1, nullptr, 0, SleepingListener, &late_};
        if (nxb_register(&def, &module_, nullptr, 0) != NXB_OK) module_ = nullptr;
    }
    bool late_;
    nxb_module* module_ = nullptr;
    int registrations_ = 1;
};

// The driver id of the module named "sw", from the list of modules; 0 when it is not listed.
uint32_t SwitchedModuleId(benchsupport::BareMonitor& monitor) {
    constexpr auto kList = wire::kGetListOfAllClientDriverCodes.nt;
    constexpr size_t kRecord = wire::kDriverRecordBytes;
    uint32_t count = 0;
    const uint32_t none = 0;
    monitor.Control({kList, &none, 4, 4, &count, 4});
    std::vector<uint8_t> list(wire::kNtListHeaderBytes + kRecord * count);
    monitor.Control({kList, &count, 4, 4, list.data(), uint32_t(list.size())});
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = list.data() + wire::kNtListHeaderBytes + kRecord * i;
        uint32_t id = 0;
        std::memcpy(&id, record + kRecord - 4, 4);
        if (std::strncmp(reinterpret_cast<const char*>(record), "sw", 3) == 0) return id;
    }
    return 0;
}

struct Figures {
    double switchMs = 0;  // median over the round's switches
    double longestSwitchMs = 0;
    double lostShare = 0;   // lines lost, of those traced
    int registrations = 0;  // of the switched module
};

Figures RunOnce(bool late, const benchsupport::TraceBenchOptions& options) {
    testsupport::NxbCore core;
    benchsupport::BareMonitor monitor;
    if (!core.Ok() || !monitor.Open()) {
        std::fprintf(stderr, "switch_stall_bench: no core or no monitor: %s\n",
                     core.Error().c_str());
        return {};
    }
    SwitchedModule switched(late);
    testsupport::ChildProcess flood({testsupport::kNxbDemoPath, "--rate",
                                     std::to_string(options.pacedRate), "--seconds",
                                     std::to_string(options.seconds)});
    benchsupport::Tally tally;
    std::thread taker([&] { tally = monitor.Run(std::chrono::duration<double>(options.seconds)); });
    std::vector<double> switchMs;
    uint32_t enabled = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(options.seconds - 0.5);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(kSwitchEvery);
        switched.RegisterAgainWhenDropped();
        // A module the core dropped is listed again once its listener has returned.
        const uint32_t id = SwitchedModuleId(monitor);
        if (id == 0) continue;
        const uint32_t request[3] = {id, 1, enabled ^= 1};
        const auto asked = Clock::now();
        monitor.Control({wire::kSwitchCategoryCodes.nt, request, 12, 12, nullptr, 4});
        switchMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    }
    taker.join();
    monitor.Close();
    const uint64_t traced =
        std::strtoull(flood.ReadAll().c_str() + std::strlen("demo1 traced "), nullptr, 10);
    const benchsupport::Spread spread = benchsupport::SpreadOf(switchMs);
    return {spread.median, spread.max, traced > 0 ? double(tally.lost) / double(traced) : 0,
            switched.Registrations()};
}

}  // namespace

constexpr cli::ProgramText kProgram{
    "switch_stall_bench",
    "Times a monitor's category switches to a module that applies them 900 ms late, and\n"
    "counts the lines of a flooding module lost meanwhile, beside the same switches to a\n"
    "module that applies them at once.",
    "switch_stall_bench --rounds 5 --seconds 4 --paced-rate 1000000"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    benchsupport::TraceBenchOptions options{.rounds = 3, .seconds = 4, .pacedRate = 1000000};
    if (auto status = benchsupport::ParseTraceBenchOptions(
            argc, argv, kProgram, {kRounds, kSeconds, kPacedRate}, &options))
        return *status;
    signal(SIGPIPE, SIG_IGN);
    std::printf("a module flooding at %llu lines/s, a switch every %lld ms\n",
                static_cast<unsigned long long>(options.pacedRate),
                static_cast<long long>(kSwitchEvery.count()));
    const char* names[2] = {"switched module applies at once (baseline)",
                            "switched module applies 900 ms late"};
    std::vector<double> ms[2], lost[2], registrations[2];
    for (int round = 0; round < options.rounds; ++round) {
        for (int late = 0; late < 2; ++late) {
            const Figures f = RunOnce(late == 1, options);
            std::printf(
                "round %d, %s: switch %.1f ms (median, longest %.1f), %.3f %% of lines "
                "lost, registered %d times\n",
                round + 1, names[late], f.switchMs, f.longestSwitchMs, f.lostShare * 100,
                f.registrations);
            ms[late].push_back(f.switchMs);
            lost[late].push_back(f.lostShare * 100);
            registrations[late].push_back(f.registrations);
        }
    }
    std::printf("over %d rounds, min / median / max\n", options.rounds);
    for (int late = 0; late < 2; ++late) {
        std::printf("%s:\n  switch ms ", names[late]);
        benchsupport::PrintSpread(1, ms[late]);
        std::printf("\n  lost %% of traced ");
        benchsupport::PrintSpread(3, lost[late]);
        std::printf("\n  registrations ");
        benchsupport::PrintSpread(0, registrations[late]);
        std::printf("\n");
    }
    return 0;
}
