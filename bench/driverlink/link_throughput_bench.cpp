// Trace throughput from nxbcored to the monitor while nxb-demo modules trace as fast as they
// can. The link (reader thread at idle priority, DeliverTraceBlock, the loop's thread, a view
// that only counts lines) is measured beside a bare monitor that takes the halves on its own
// thread with raw device calls and counts the same lines. Rounds alternate between the two.
//
//   driverlink_bench [--rounds N] [--seconds S] [--modules M]
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bare_monitor.h"
#include "driverlink/connection.h"
#include "driverlink/trace_delivery.h"
#include "nxb_fixture.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/queue_message_loop.h"
#include "platform/shared_memory.h"
#include "trace_bench_options.h"

namespace {

using benchsupport::BareMonitor;
using benchsupport::Tally;
using Clock = std::chrono::steady_clock;

// The trace view of the measurement: counts lines, nothing more.
class CountingView : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t message, platform::WParam wParam, platform::LParam) override {
        if (message == platform::WM_TRACEBLOCK) tally.Count(reinterpret_cast<const char*>(wParam));
        return 0;
    }
    Tally tally;
};

class IdleFrame : public platform::MessageReceiver {
  public:
    intptr_t HandleMessage(uint32_t, platform::WParam, platform::LParam) override { return 0; }
};

bool RunLink(std::chrono::duration<double> length, Tally* result) {
    platform::QueueMessageLoop loop;
    CountingView view;
    IdleFrame frame;
    auto& app = platform::Application::Instance();
    app.SetLoop(&loop);
    app.SetMainFrame(&frame);
    app.SetActiveView(&view);
    driverlink::ViewReady = 1;
    const bool opened = driverlink::OpenDriverConnection(driverlink::DeliverTraceBlock) == 0;
    const auto start = Clock::now();
    while (opened && Clock::now() - start < length) loop.WaitAndRun(std::chrono::milliseconds(10));
    view.tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    driverlink::ViewReady = 0;
    if (opened) driverlink::CloseDriverConnection();
    app.SetActiveView(nullptr);
    app.SetMainFrame(nullptr);
    app.SetLoop(nullptr);
    *result = view.tally;
    return opened;
}

bool RunBare(std::chrono::duration<double> length, Tally* result) {
    BareMonitor monitor;
    if (!monitor.Open()) return false;
    *result = monitor.Run(length);
    monitor.Close();
    return true;
}

void Print(const char* what, const Tally& t) {
    std::printf("%-22s %10.0f blocks/s %12.0f lines/s %9.2f MB/s %10llu lost\n", what,
                t.BlocksPerSecond(), t.LinesPerSecond(), t.MegabytesPerSecond(),
                static_cast<unsigned long long>(t.lost));
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "driverlink_bench",
    "Trace throughput from nxbcored through the driver link, beside a bare monitor in\n"
    "the same run.",
    "driverlink_bench --rounds 5 --modules 1"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    benchsupport::TraceBenchOptions options{.modules = 4};
    if (auto status = benchsupport::ParseTraceBenchOptions(argc, argv, kProgram,
                                                           {kRounds, kSeconds, kModules}, &options))
        return *status;
    testsupport::NxbCore core;
    if (!core.Ok()) {
        std::fprintf(stderr, "driverlink_bench: no core: %s\n", core.Error().c_str());
        return 1;
    }
    testsupport::ChildProcess demo(
        {testsupport::kNxbDemoPath, "--modules", std::to_string(options.modules), "--rate", "0"});
    const std::chrono::duration<double> length(options.seconds);
    Tally bareTotal, linkTotal;
    for (int round = 0; round < options.rounds; ++round) {
        Tally bare, link;
        if (!RunBare(length, &bare) || !RunLink(length, &link)) {
            std::fprintf(stderr, "driverlink_bench: the monitor could not register\n");
            return 1;
        }
        std::printf("round %d\n", round + 1);
        Print("  bare monitor", bare);
        Print("  driver link", link);
        bareTotal.Add(bare);
        linkTotal.Add(link);
    }
    std::printf("all rounds\n");
    Print("  bare monitor (base)", bareTotal);
    Print("  driver link", linkTotal);
    std::printf("  ratio link / bare: blocks %.3f, lines %.3f, MB %.3f\n",
                linkTotal.BlocksPerSecond() / bareTotal.BlocksPerSecond(),
                linkTotal.LinesPerSecond() / bareTotal.LinesPerSecond(),
                linkTotal.MegabytesPerSecond() / bareTotal.MegabytesPerSecond());
    return 0;
}
