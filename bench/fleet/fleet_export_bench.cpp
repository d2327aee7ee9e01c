// fleet_export_bench [--rounds N] [--seconds S]: floods a core that exports to a one-node
// JetStream, and to a three-node cluster with three replicas, from 1 and from 4
// `nxb-demo --rate 0` modules while a bare monitor takes the local halves. Prints, each round and
// as min / median / max:
// - export: lines/s acknowledged by JetStream, from the first local block to the time of the
//   stream's last message, beside a trivial publisher that sends the same number of lines of the
//   same size in 1000-line messages asynchronously to the same server;
// - local: the monitor's lines/s with the export on, beside the same core without --fleet, and
//   the processor time the core's own thread (the one that moves the lines) took per million
//   lines: the export's cost on the local path, which the machine's load moves less than a rate.
#include <nats/nats.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bare_monitor.h"
#include "fleet/fleet_exporter.h"
#include "fleet/fleet_subjects.h"
#include "fleet_bench_setup.h"
#include "machine_load.h"
#include "nats_server.h"
#include "nxb_fixture.h"
#include "spread.h"
#include "trace_bench_options.h"

namespace {

using namespace std::chrono_literals;

struct Local {
    benchsupport::Tally tally;
    int64_t firstBlockUtc = 0;  // when the monitor's run began, UTC nanoseconds
    double coreThreadMs = 0;    // the core's own thread on a processor during the flood

    double CoreMsPerMillionLines() const {
        return tally.lines == 0 ? 0 : coreThreadMs / (double(tally.lines) / 1e6);
    }
};

// The demo floods the core while the bare monitor takes halves.
bool Flood(const std::vector<std::string>& coreArguments, int modules, double seconds,
           Local* local) {
    const auto core = fleetbench::StartCore(coreArguments);
    benchsupport::BareMonitor monitor;
    if (!core || !monitor.Open()) return false;
    local->firstBlockUtc = fleet::UtcNanosecondsNow();
    const benchsupport::ThreadSchedule before = benchsupport::ScheduleOf(core->Pid(), core->Pid());
    testsupport::ChildProcess demo({testsupport::kNxbDemoPath, "--modules", std::to_string(modules),
                                    "--rate", "0", "--seconds", std::to_string(seconds)});
    local->tally = monitor.Run(std::chrono::duration<double>(seconds + 0.5));
    local->coreThreadMs = benchsupport::ScheduleOf(core->Pid(), core->Pid()).Since(before).ranMs;
    monitor.Close();
    demo.ReadAll();
    return local->tally.lines > 0;
}

jsCtx* Connect(const std::string& urls, natsConnection** connection) {
    if (natsConnection_ConnectTo(connection, urls.c_str()) != NATS_OK) return nullptr;
    jsCtx* js = nullptr;
    jsOptions options;
    jsOptions_Init(&options);
    options.PublishAsync.MaxPending = 256;
    natsConnection_JetStream(&js, *connection, &options);
    return js;
}

// The stream's last message time once it stops growing: the export is then complete.
int64_t ExportEnd(jsCtx* js) {
    uint64_t lastSeq = 0;
    int64_t lastTime = 0;
    for (int quiet = 0; quiet < 10;) {
        std::this_thread::sleep_for(100ms);
        jsStreamInfo* info = nullptr;
        if (js_GetStreamInfo(&info, js, fleet::kLineStream, nullptr, nullptr) != NATS_OK) continue;
        quiet = info->State.LastSeq == lastSeq ? quiet + 1 : 0;
        lastSeq = info->State.LastSeq;
        lastTime = info->State.LastTime;
        jsStreamInfo_Destroy(info);
    }
    return lastTime;
}

// The baseline: lines of lineBytes in messages of 1000 lines, published asynchronously, to a
// stream with as many replicas as the export's.
double TrivialPublisher(jsCtx* js, uint64_t lines, size_t lineBytes, int replicas) {
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    const char* subjects[] = {"bench.>"};
    config.Name = "BENCH";
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    config.Storage = js_FileStorage;
    config.Replicas = replicas;
    js_DeleteStream(js, "BENCH", nullptr, nullptr);
    if (js_AddStream(nullptr, js, &config, nullptr, nullptr) != NATS_OK) return 0;
    const std::string message(1000 * lineBytes, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t sent = 0; sent < lines; sent += 1000)
        js_PublishAsync(js, "bench.lines", message.data(), int(message.size()), nullptr);
    jsPubOptions wait;
    jsPubOptions_Init(&wait);
    wait.MaxWait = 60000;
    js_PublishAsyncComplete(js, &wait);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(lines) / seconds;
}

struct Figures {
    double exportRate = 0;     // lines/s acknowledged
    double publisherRate = 0;  // lines/s of the trivial publisher
    double localOn = 0;        // monitor lines/s with export
    double localOff = 0;       // without
    double coreMsOn = 0;       // the core's thread, ms per million lines, with export
    double coreMsOff = 0;      // without
};

// One node, or three with three replicas.
struct Fleet {
    explicit Fleet(bool threeNodes) : cluster(threeNodes) {}
    bool Start() { return cluster ? nodes.Start() : node.Start(); }
    std::string Urls() const { return cluster ? nodes.Urls() : node.Url(); }
    int Replicas() const { return cluster ? 3 : 1; }

    const bool cluster;
    testsupport::NatsServer node;
    testsupport::NatsCluster nodes;
};

// Every other round floods the exporting core first, so that neither always follows the other.
bool RunOnce(bool cluster, int modules, double seconds, bool exportFirst, Figures* figures) {
    Fleet server(cluster);
    if (!server.Start()) return false;
    Local on, off;
    const std::vector<std::string> exporting{"--fleet",          server.Urls(),
                                             "--fleet-name",     "bench",
                                             "--fleet-replicas", std::to_string(server.Replicas())};
    if (exportFirst && !Flood(exporting, modules, seconds, &on)) return false;
    if (!Flood({}, modules, seconds, &off)) return false;
    if (!exportFirst && !Flood(exporting, modules, seconds, &on)) return false;
    natsConnection* connection = nullptr;
    jsCtx* js = Connect(server.Urls(), &connection);
    if (js == nullptr) return false;
    const int64_t end = ExportEnd(js);
    const size_t lineBytes = size_t(on.tally.bytes / on.tally.lines);
    figures->exportRate = double(on.tally.lines) / (double(end - on.firstBlockUtc) / 1e9);
    figures->publisherRate = TrivialPublisher(js, on.tally.lines, lineBytes, server.Replicas());
    figures->localOn = double(on.tally.lines) / on.tally.activeSeconds;
    figures->localOff = double(off.tally.lines) / off.tally.activeSeconds;
    figures->coreMsOn = on.CoreMsPerMillionLines();
    figures->coreMsOff = off.CoreMsPerMillionLines();
    std::printf(
        "%s, %d module(s): export %.2f M lines/s acknowledged, trivial publisher %.2f M lines/s, "
        "ratio %.2f; local delivery on %.2f / off %.2f M lines/s, ratio %.2f (%llu lines); core's "
        "thread per million lines on %.1f / off %.1f ms\n",
        cluster ? "cluster" : "one node", modules, figures->exportRate / 1e6,
        figures->publisherRate / 1e6, figures->exportRate / figures->publisherRate,
        figures->localOn / 1e6, figures->localOff / 1e6, figures->localOn / figures->localOff,
        static_cast<unsigned long long>(on.tally.lines), figures->coreMsOn, figures->coreMsOff);
    jsCtx_Destroy(js);
    natsConnection_Destroy(connection);
    return true;
}

void PrintSpreads(bool cluster, int modules, const std::vector<Figures>& all) {
    std::vector<double> exported, publisher, ratio, on, off, local, msOn, msOff, msRatio;
    for (const Figures& f : all) {
        exported.push_back(f.exportRate / 1e6);
        publisher.push_back(f.publisherRate / 1e6);
        ratio.push_back(f.exportRate / f.publisherRate);
        on.push_back(f.localOn / 1e6);
        off.push_back(f.localOff / 1e6);
        local.push_back(f.localOn / f.localOff);
        msOn.push_back(f.coreMsOn);
        msOff.push_back(f.coreMsOff);
        msRatio.push_back(f.coreMsOn / f.coreMsOff);
    }
    std::printf("%s, %d module(s), %zu rounds, min / median / max:\n  export M lines/s ",
                cluster ? "three-node cluster" : "one node", modules, all.size());
    benchsupport::PrintSpread(2, exported);
    std::printf("\n  trivial publisher M lines/s ");
    benchsupport::PrintSpread(2, publisher);
    std::printf("\n  export / publisher ");
    benchsupport::PrintSpread(2, ratio);
    std::printf("\n  local delivery, export on M lines/s ");
    benchsupport::PrintSpread(2, on);
    std::printf("\n  local delivery, export off M lines/s ");
    benchsupport::PrintSpread(2, off);
    std::printf("\n  on / off ");
    benchsupport::PrintSpread(2, local);
    std::printf("\n  core's thread ms per million lines, export on ");
    benchsupport::PrintSpread(1, msOn);
    std::printf("\n  core's thread ms per million lines, export off ");
    benchsupport::PrintSpread(1, msOff);
    std::printf("\n  core's thread cost on / off ");
    benchsupport::PrintSpread(2, msRatio);
    std::printf("\n");
}

}  // namespace

constexpr cli::ProgramText kProgram{
    "fleet_export_bench",
    "Floods a core that exports to JetStream (one node, then a three-node cluster), beside a\n"
    "trivial publisher of 1000-line batches and beside the same core without export.",
    "fleet_export_bench --rounds 3 --seconds 2"};

int main(int argc, char** argv) {
    benchsupport::TraceBenchOptions options{.rounds = 3, .seconds = 2};
    if (auto status = fleetbench::Prepare(argc, argv, kProgram, &options)) return *status;
    for (const bool cluster : {false, true}) {
        for (const int modules : {1, 4}) {
            int round = 0;
            PrintSpreads(cluster, modules,
                         fleetbench::Rounds<Figures>(options.rounds, [&](Figures* f) {
                             return RunOnce(cluster, modules, options.seconds, round++ % 2 == 1, f);
                         }));
        }
    }
    return 0;
}
