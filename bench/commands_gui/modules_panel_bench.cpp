// The Modules panel with 20 modules of 32 categories and 2 actions registered with the real
// core, over the real socket. Each figure is the UI-thread time a refresh takes beyond the
// registry requests, beside the same run's bare requests of one rebuild (62 round trips):
// - RefreshCommandList after a driver command (which rebuilt the registry): it makes no request,
//   so all of its time is its own; once with one icon to switch in place, once with the rows of
//   another driver to replace.
// - RefreshModuleList after the empty line: its own time is its whole time less that of
//   GetModuleCount, the registry rebuild it runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "commands/gui/modules_panel.h"
#include "commands/run_command_line.h"
#include "registered_modules.h"

namespace {

using benchsupport::Median;
using benchsupport::Microseconds;

// Each round runs a command line first, which takes far longer than the refresh measured.
constexpr int kRounds = 200;

struct World {
    benchsupport::RegisteredModules modules{{.modules = 20, .categories = 32, .actions = 2}};
    std::unique_ptr<commands::ModulesPanel> panel;

    World() {
        if (modules.Error().empty())
            panel = std::make_unique<commands::ModulesPanel>(*modules.interpreter);
    }

    // Selects the driver without the panel hearing of it, as if the selection came earlier.
    void SelectQuietly(int index) {
        QTreeWidget& list = panel->DriverList();
        const QSignalBlocker blocker(&list);
        list.setCurrentItem(list.findItems(QString::fromStdString(benchsupport::ModuleName(index)),
                                           Qt::MatchExactly)
                                .value(0));
    }

    void RunLine(const std::string& line) {
        commands::RunCommandLine(*modules.interpreter, line);
        modules.loop.RunPending();
    }
};

World* g_world = nullptr;

bool Ready(benchmark::State& state) {
    if (g_world != nullptr && g_world->panel) return true;
    state.SkipWithError(g_world ? g_world->modules.Error().c_str() : "no world");
    return false;
}

void Report(benchmark::State& state, const char* name, const std::vector<double>& own,
            const std::vector<double>& bare) {
    state.counters[name] = Median(own);
    state.counters["bare62_median_us"] = Median(bare);
}

// Each round: `beforeRound` (untimed: a command line and what else the round needs), then
// RefreshCommandList timed, then the bare requests of one rebuild.
template <class F>
void MeasureRefreshCommandList(benchmark::State& state, F&& beforeRound) {
    std::vector<double> own;
    std::vector<double> bare;
    for (auto _ : state) {
        state.PauseTiming();
        beforeRound();
        state.ResumeTiming();
        const double refresh = Microseconds([] { g_world->panel->RefreshCommandList(); });
        state.SetIterationTime(refresh / 1e6);
        own.push_back(refresh);
        bare.push_back(Microseconds([] { g_world->modules.BareRebuildRequests(); }));
    }
    Report(state, "refresh_median_us", own, bare);
}

// "m07 c1 0" and "m07 c1 10" in turn: each refresh switches one icon in place.
void BM_RefreshCommandListInPlace(benchmark::State& state) {
    if (!Ready(state)) return;
    g_world->SelectQuietly(7);
    g_world->panel->RefreshCommandList();
    bool on = false;
    MeasureRefreshCommandList(state, [&] {
        g_world->RunLine(on ? "m07 c1 10" : "m07 c1 0");
        on = !on;
    });
}
BENCHMARK(BM_RefreshCommandListInPlace)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMicrosecond);

// The list shows another driver's 34 rows each time, so every refresh replaces them all.
void BM_RefreshCommandListRebuild(benchmark::State& state) {
    if (!Ready(state)) return;
    int driver = 7;
    MeasureRefreshCommandList(state, [&] {
        g_world->RunLine("m07 c1 5");
        driver = driver == 7 ? 8 : 7;
        g_world->SelectQuietly(driver);
    });
}
BENCHMARK(BM_RefreshCommandListRebuild)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMicrosecond);

void BM_RefreshModuleListAfterTheEmptyLine(benchmark::State& state) {
    if (!Ready(state)) return;
    g_world->SelectQuietly(7);
    std::vector<double> whole;
    std::vector<double> rebuild;
    std::vector<double> bare;
    for (auto _ : state) {
        state.PauseTiming();
        g_world->RunLine("");
        state.ResumeTiming();
        const double refresh = Microseconds([] { g_world->panel->RefreshModuleList(); });
        state.SetIterationTime(refresh / 1e6);
        whole.push_back(refresh);
        rebuild.push_back(Microseconds([] { g_world->modules.interpreter->GetModuleCount(); }));
        bare.push_back(Microseconds([] { g_world->modules.BareRebuildRequests(); }));
    }
    Report(state, "whole_median_us", whole, bare);
    state.counters["rebuild_median_us"] = Median(rebuild);
    state.counters["own_median_us"] = Median(whole) - Median(rebuild);
}
BENCHMARK(BM_RefreshModuleListAfterTheEmptyLine)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        World world;
        g_world = &world;
        if (world.panel) world.panel->show();
        benchmark::RunSpecifiedBenchmarks();
        g_world = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
