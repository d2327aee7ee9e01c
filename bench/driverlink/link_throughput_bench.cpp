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

#include "driverlink/connection.h"
#include "driverlink/trace_delivery.h"
#include "nxb_fixture.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/event.h"
#include "platform/messages.h"
#include "platform/queue_message_loop.h"
#include "platform/shared_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
    uint64_t blocks = 0;
    uint64_t lines = 0;
    uint64_t bytes = 0;
    double seconds = 0;

    void Count(const char* block) {
        ++blocks;
        for (const char* p = block; *p != '\0';) {
            const size_t length = std::strlen(p);
            ++lines;
            bytes += length + 1;
            p += length + 1;
        }
    }
    void Add(const Tally& other) {
        blocks += other.blocks;
        lines += other.lines;
        bytes += other.bytes;
        seconds += other.seconds;
    }
    double BlocksPerSecond() const { return blocks / seconds; }
    double LinesPerSecond() const { return lines / seconds; }
    double MegabytesPerSecond() const { return bytes / seconds / 1e6; }
};

// The bare monitor: registration and the hand-over with plain device calls, no thread hop.
class BareMonitor {
  public:
    bool Open() {
        uint32_t error = 0;
        device_ = platform::OpenDevice("\\\\.\\NXB", &error);
        memory_ = platform::SharedMemory::Create(kBufferBytes);
        if (!device_ || !memory_) return false;
        const uint32_t version = 3;
        uint32_t coreVersion = 0;
        if (!device_->Control({0x8888207C, &version, 4, 4, &coreVersion, 4}).ok) return false;
        const uint32_t record[3] = {platform::AddressWord(memory_->Data()), kBufferBytes,
                                    ready_.Handle()};
        uint32_t already = 0;
        return device_->Control({0x88882044, record, 12, 12, &already, 4}).ok && already == 0;
    }

    Tally Run(std::chrono::duration<double> length) {
        Tally tally;
        const auto start = Clock::now();
        int half = 0;
        while (Clock::now() - start < length) {
            if (!WaitReady()) continue;
            if (!device_->Control({0x88882064, nullptr, 4, 0, nullptr, 4}).ok) break;
            tally.Count(reinterpret_cast<const char*>(memory_->Data()) + half * kBufferBytes / 2);
            half ^= 1;
        }
        tally.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return tally;
    }

    void Close() {
        device_->Control({0x88882060, nullptr, 4, 0, nullptr, 4});
        device_->Close();
    }

  private:
    static constexpr uint32_t kBufferBytes = 65536;

    bool WaitReady() {
        pollfd p{ready_.Descriptor(), POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return false;
        uint64_t value;
        return read(ready_.Descriptor(), &value, sizeof value) == sizeof value;
    }

    std::shared_ptr<platform::Device> device_;
    std::unique_ptr<platform::SharedMemory> memory_;
    platform::Event ready_;
};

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
    std::printf("%-22s %10.0f blocks/s %12.0f lines/s %9.2f MB/s\n", what, t.BlocksPerSecond(),
                t.LinesPerSecond(), t.MegabytesPerSecond());
}

struct Options {
    int rounds = 3;
    double seconds = 2;
    int modules = 4;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") o.rounds = std::atoi(argv[i + 1]);
        if (option == "--seconds") o.seconds = std::atof(argv[i + 1]);
        if (option == "--modules") o.modules = std::atoi(argv[i + 1]);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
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
