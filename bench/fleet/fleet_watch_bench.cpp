// fleet_watch_bench [--rounds N] [--seconds S]: cores that watch other machines through a
// one-node JetStream. Prints, each round and as min / median / max:
// - fan-in: 8 cores, each flooded by one `nxb-demo --rate 0` module, export to the stream; a
//   ninth core watches them all (--watch '*') with a bare monitor on it, until no more lines
//   come. Lines/s at that monitor and lines reported lost, beside a plain reader of the same
//   lines from the stream in the same run (the most any watcher could take from it), and the
//   lines neither delivered nor reported lost: what the exporters sent (the stream's lines and
//   the losses they reported) less what the watcher's monitor saw (lines and loss lines).
// - latency: a line traced on rig1 to its row at a bare monitor on the watching core, when
//   idle, p50 and p99, beside the same lines at a bare monitor on rig1 itself.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bare_monitor.h"
#include "fleet/fleet_exporter.h"
#include "fleet/fleet_reader.h"
#include "fleet_bench_setup.h"
#include "nats_server.h"
#include "nxb_fixture.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using namespace std::chrono_literals;
using fleetbench::StartCore;
using testsupport::ChildProcess;
using testsupport::NxbCore;

constexpr int kFanInCores = 8;
constexpr int kLatencySamples = 200;
constexpr auto kLatencySpacing = 20ms;

// A program that finds the given core, however many cores run.
std::vector<std::string> On(const NxbCore& core, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/env", "NXB_DIR=" + core.Directory()});
    return argv;
}

// A bare monitor registered on the core of the given directory.
std::unique_ptr<benchsupport::BareMonitor> MonitorOn(const NxbCore& core) {
    const char* previous = getenv("NXB_DIR");
    const std::string restore = previous != nullptr ? previous : "";
    setenv("NXB_DIR", core.Directory().c_str(), 1);
    auto monitor = std::make_unique<benchsupport::BareMonitor>();
    const bool opened = monitor->Open();
    setenv("NXB_DIR", restore.c_str(), 1);
    return opened ? std::move(monitor) : nullptr;
}

struct FanIn {
    double watcherRate = 0;  // lines/s at the watcher's monitor
    uint64_t delivered = 0;
    uint64_t lost = 0;
    double readerRate = 0;    // lines/s of a plain reader of the stream
    int64_t unaccounted = 0;  // sent by the exporters, neither delivered nor reported lost
};

// What the exporters put into the stream: lines, and lines they reported lost.
struct Stored {
    uint64_t lines = 0;
    uint64_t lost = 0;
};

// Reads every line of the stream once; lines/s.
double ReadBack(const std::string& url, Stored* stored) {
    fleet::FleetOptions options;
    options.servers = {url};
    fleet::FleetConnection connection(options);
    if (!connection.Open(5s, fleet::FleetConnection::Use::kRead).empty()) return 0;
    const auto start = std::chrono::steady_clock::now();
    fleet::FleetReader(connection).ReadLines({}, [stored](const fleet::LineBatch& batch) {
        if (batch.lost == 0) stored->lines += batch.lines.size();
        stored->lost += batch.lost;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(stored->lines) / seconds;
}

// Runs the monitor in slices until the flood is over and a few slices in a row brought no
// line: a slow watcher is then seen to the end, not cut off by a fixed time.
benchsupport::Tally WatchUntilQuiet(benchsupport::BareMonitor& monitor,
                                    std::vector<std::unique_ptr<ChildProcess>>& demos) {
    std::atomic<bool> flooding{true};
    std::thread waiting([&] {
        for (auto& demo : demos) demo->ReadAll();
        flooding = false;
    });
    benchsupport::Tally tally;
    for (int quiet = 0; flooding || quiet < 3;) {
        const benchsupport::Tally slice = monitor.Run(1s);
        quiet = slice.lines == 0 && slice.lost == 0 ? quiet + 1 : 0;
        tally.Add(slice);
    }
    waiting.join();
    monitor.Close();
    return tally;
}

bool RunFanIn(double seconds, FanIn* figures) {
    testsupport::NatsServer server;
    if (!server.Start()) return false;
    std::vector<std::unique_ptr<NxbCore>> cores;
    for (int i = 0; i < kFanInCores; ++i) {
        cores.push_back(
            StartCore({"--fleet", server.Url(), "--fleet-name", "fan" + std::to_string(i)}));
        if (!cores.back()) return false;
    }
    // The watcher replays from before the flood, so that it misses nothing while it connects.
    const std::string since = "@" + std::to_string(fleet::UtcNanosecondsNow() / 1000000000 - 1);
    auto desk = StartCore(
        {"--fleet", server.Url(), "--fleet-name", "desk", "--watch", "*", "--watch-since", since});
    auto monitor = desk ? MonitorOn(*desk) : nullptr;
    if (!monitor) return false;
    std::vector<std::unique_ptr<ChildProcess>> demos;
    for (const auto& core : cores)
        demos.push_back(
            std::make_unique<ChildProcess>(On(*core, {testsupport::kNxbDemoPath, "--rate", "0",
                                                      "--seconds", std::to_string(seconds)})));
    const benchsupport::Tally tally = WatchUntilQuiet(*monitor, demos);
    figures->delivered = tally.lines;
    figures->lost = tally.lost;
    figures->watcherRate = tally.activeSeconds > 0 ? double(tally.lines) / tally.activeSeconds : 0;
    Stored stored;
    figures->readerRate = ReadBack(server.Url(), &stored);
    figures->unaccounted = int64_t(stored.lines + stored.lost) - int64_t(tally.lines + tally.lost);
    std::printf(
        "fan-in of %d cores: watcher %.2f M lines/s, %llu delivered, %llu reported lost; plain "
        "reader of the stream %.2f M lines/s (%llu lines, %llu reported lost by the exporters), "
        "ratio %.2f; neither delivered nor reported lost %lld\n",
        kFanInCores, figures->watcherRate / 1e6, static_cast<unsigned long long>(tally.lines),
        static_cast<unsigned long long>(tally.lost), figures->readerRate / 1e6,
        static_cast<unsigned long long>(stored.lines), static_cast<unsigned long long>(stored.lost),
        figures->readerRate > 0 ? figures->watcherRate / figures->readerRate : 0,
        static_cast<long long>(figures->unaccounted));
    return tally.lines > 0;
}

int64_t RealtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Milliseconds from the time each line of module carries as its text to its arrival here.
class Arrivals {
  public:
    explicit Arrivals(std::string module) : prefix_(std::move(module) + ' ') {}
    void Take(const char* block) {
        const int64_t now = RealtimeNanoseconds();
        for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string_view line(p);
            if (!line.starts_with(prefix_)) continue;
            const size_t text = line.rfind(' ');
            const int64_t sent = std::atoll(std::string(line.substr(text + 1)).c_str());
            std::lock_guard lock(mutex_);
            if (sent > 0) milliseconds_.push_back(double(now - sent) / 1e6);
        }
    }
    size_t Count() {
        std::lock_guard lock(mutex_);
        return milliseconds_.size();
    }
    std::vector<double> TakeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(milliseconds_, {});
    }

  private:
    const std::string prefix_;
    std::mutex mutex_;
    std::vector<double> milliseconds_;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

struct Latency {
    double remoteP50 = 0, remoteP99 = 0, localP50 = 0, localP99 = 0;
};

bool RunLatency(Latency* figures) {
    testsupport::NatsServer server;
    if (!server.Start()) return false;
    auto rig1 = StartCore({"--fleet", server.Url(), "--fleet-name", "rig1"});
    auto desk =
        rig1 ? StartCore({"--fleet", server.Url(), "--fleet-name", "desk", "--watch", "rig1"})
             : nullptr;
    if (!desk) return false;
    auto local = MonitorOn(*rig1);
    auto remote = MonitorOn(*desk);
    if (!local || !remote) return false;
    ChildProcess emit(On(*rig1, {testsupport::kNxbEmitPath, "--name", "LAT"}));
    Arrivals atLocal("LAT"), atRemote("R1LAT");
    const auto length = kLatencySpacing * (kLatencySamples + 300) + 10s;
    std::thread localThread([&] { local->Run(length, [&](const char* b) { atLocal.Take(b); }); });
    std::thread remoteThread(
        [&] { remote->Run(length, [&](const char* b) { atRemote.Take(b); }); });
    // Until the watcher follows rig1: lines before that do not reach it.
    for (int i = 0; i < 300 && atRemote.Count() == 0; ++i) {
        emit.WriteLine("0");
        emit.WriteLine(std::to_string(RealtimeNanoseconds()));
        std::this_thread::sleep_for(kLatencySpacing);
    }
    std::this_thread::sleep_for(200ms);
    atLocal.TakeAll();
    atRemote.TakeAll();
    for (int i = 0; i < kLatencySamples; ++i) {
        emit.WriteLine(std::to_string(RealtimeNanoseconds()));
        std::this_thread::sleep_for(kLatencySpacing);
    }
    std::this_thread::sleep_for(1s);
    const std::vector<double> remoteMs = atRemote.TakeAll(), localMs = atLocal.TakeAll();
    // The monitors end when their time is up; the cores' end ends them sooner.
    emit.CloseStdin();
    emit.Wait();
    rig1->Stop();
    desk->Stop();
    localThread.join();
    remoteThread.join();
    figures->remoteP50 = Percentile(remoteMs, 0.5);
    figures->remoteP99 = Percentile(remoteMs, 0.99);
    figures->localP50 = Percentile(localMs, 0.5);
    figures->localP99 = Percentile(localMs, 0.99);
    std::printf(
        "latency, idle: at the watching core p50 %.2f ms, p99 %.2f ms (%zu lines); on "
        "rig1 itself p50 %.2f ms, p99 %.2f ms (%zu lines)\n",
        figures->remoteP50, figures->remoteP99, remoteMs.size(), figures->localP50,
        figures->localP99, localMs.size());
    return remoteMs.size() == size_t(kLatencySamples);
}

void PrintFanIn(const std::vector<FanIn>& all) {
    std::vector<double> watcher, reader, ratio, lost, unaccounted;
    for (const FanIn& f : all) {
        watcher.push_back(f.watcherRate / 1e6);
        reader.push_back(f.readerRate / 1e6);
        ratio.push_back(f.readerRate > 0 ? f.watcherRate / f.readerRate : 0);
        lost.push_back(double(f.lost));
        unaccounted.push_back(double(f.unaccounted));
    }
    std::printf("fan-in, %zu rounds, min / median / max:\n  watcher M lines/s ", all.size());
    benchsupport::PrintSpread(2, watcher);
    std::printf("\n  plain stream reader M lines/s ");
    benchsupport::PrintSpread(2, reader);
    std::printf("\n  watcher / reader ");
    benchsupport::PrintSpread(2, ratio);
    std::printf("\n  lines reported lost ");
    benchsupport::PrintSpread(0, lost);
    std::printf("\n  lines neither delivered nor reported lost ");
    benchsupport::PrintSpread(0, unaccounted);
    std::printf("\n");
}

void PrintLatency(const std::vector<Latency>& all) {
    std::vector<double> rp50, rp99, lp50, lp99;
    for (const Latency& l : all) {
        rp50.push_back(l.remoteP50);
        rp99.push_back(l.remoteP99);
        lp50.push_back(l.localP50);
        lp99.push_back(l.localP99);
    }
    std::printf(
        "latency, %zu rounds, min / median / max (goal: p99 at the watcher < 50 ms):\n"
        "  watcher p50 ms ",
        all.size());
    benchsupport::PrintSpread(2, rp50);
    std::printf("\n  watcher p99 ms ");
    benchsupport::PrintSpread(2, rp99);
    std::printf("\n  rig1 itself p50 ms ");
    benchsupport::PrintSpread(2, lp50);
    std::printf("\n  rig1 itself p99 ms ");
    benchsupport::PrintSpread(2, lp99);
    std::printf("\n");
}

}  // namespace

constexpr cli::ProgramText kProgram{
    "fleet_watch_bench",
    "Cores that watch other machines: fan-in of 8 exporting cores into one watcher beside a\n"
    "plain reader of the stream, and the latency of a line to the watcher beside its local\n"
    "monitor.",
    "fleet_watch_bench --rounds 3 --seconds 2"};

int main(int argc, char** argv) {
    benchsupport::TraceBenchOptions options{.rounds = 3, .seconds = 2};
    if (auto status = fleetbench::Prepare(argc, argv, kProgram, &options)) return *status;
    PrintLatency(fleetbench::Rounds<Latency>(options.rounds, RunLatency));
    PrintFanIn(fleetbench::Rounds<FanIn>(options.rounds,
                                         [&](FanIn* f) { return RunFanIn(options.seconds, f); }));
    return 0;
}
