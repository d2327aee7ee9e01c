// nxb-demo [--modules N] [--name PREFIX] [--threads T] [--rate LINES_PER_SECOND] [--seconds S]:
// N demo modules, named PREFIX1, PREFIX2, ..., that trace from T threads each at a chosen rate (0:
// as fast as they can) and offer actions. Ends after S seconds, or on SIGINT or SIGTERM when no
// time is given, and then prints one line per module:
// "<name> traced <n> lines".
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_values.h"
#include "nxb/nxb.hpp"

namespace {

struct Options {
    int modules = 1;
    std::string prefix;  // empty: demo1 .. demo9, dem10 .. dem99, de100 .. de999
    int threads = 1;     // of each module
    long rate = 10;
    double seconds = 0;  // 0: until a signal
};

enum CategoryIndex : uint32_t { kInit, kIo, kTick, kError };
constexpr uint32_t kMaxBurst = 100000;

std::atomic<bool> g_stop{false};

// The largest rate and time the demo takes; far beyond any use, and safe to compute with.
constexpr long long kMaxRate = 1000000000;
constexpr double kMaxSeconds = 1e9;

size_t DigitCount(int number) {
    return std::to_string(number).size();
}

// A prefix leaves room for at least one digit, and holds no blank or control character, which
// no module name may hold.
std::string CheckPrefix(const std::string& prefix) {
    if (prefix.empty()) return "the prefix is empty";
    if (prefix.size() >= NXB_MAX_NAME)
        return "'" + prefix + "' is longer than " + std::to_string(NXB_MAX_NAME - 1) +
               " characters: a name has at most " + std::to_string(NXB_MAX_NAME) +
               ", its number included";
    for (char c : prefix)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return "'" + prefix + "' holds a blank or a control character";
    return {};
}

// Empty when every name PREFIX1 .. PREFIX<modules> fits, else the problem.
std::string CheckNamesFit(const Options& o) {
    if (o.prefix.empty() || o.prefix.size() + DigitCount(o.modules) <= NXB_MAX_NAME) return {};
    return "--name '" + o.prefix + "' is too long for " + std::to_string(o.modules) +
           " modules: the name " + o.prefix + std::to_string(o.modules) + " has more than " +
           std::to_string(NXB_MAX_NAME) + " characters";
}

cli::CommandLine DemoCommandLine(Options* o) {
    return cli::CommandLine(
        {"nxb-demo",
         "Runs demo modules demo1, demo2, ... (PREFIX1, PREFIX2, ... with --name) that trace\n"
         "60-byte lines at a chosen rate and offer the actions burst (traces P1 lines) and hello\n"
         "(traces the three numbers). At the end prints \"<name> traced <n> lines\" for each\n"
         "module.",
         "nxb-demo --modules 2 --rate 100 --seconds 30"},
        {{"--modules", "N", "how many modules, 1 to 999 (default 1)",
          cli::TakeWholeNumber(&o->modules, 1, 999)},
         {"--name", "PREFIX",
          "name the modules PREFIX1, PREFIX2, ...; names have at most 5 characters",
          [o](const std::string& value) {
              o->prefix = value;
              return CheckPrefix(value);
          }},
         {"--threads", "T", "threads that trace into each module, 1 to 64 (default 1)",
          cli::TakeWholeNumber(&o->threads, 1, 64)},
         {"--rate", "LINES_PER_SECOND",
          "lines per second and thread; 0: at full speed (default 10)",
          cli::TakeWholeNumber(&o->rate, 0, kMaxRate)},
         {"--seconds", "S", "end after S seconds (default: on SIGINT or SIGTERM)",
          [o](const std::string& value) {
              return cli::ParseNonNegativeNumber(value, kMaxSeconds, &o->seconds);
          }}});
}

// PREFIX1, PREFIX2, ...; without a prefix demo1 .. demo9, dem10 .. dem99, de100 .. de999, so
// that names keep to their five characters.
std::string ModuleName(const std::string& prefix, int number) {
    const std::string digits = std::to_string(number);
    if (!prefix.empty()) return prefix + digits;
    return std::string("demo").substr(0, NXB_MAX_NAME - digits.size()) + digits;
}

class DemoModule {
  public:
    static std::unique_ptr<DemoModule> Start(const std::string& prefix, int number,
                                             std::string* error) {
        auto demo = std::unique_ptr<DemoModule>(new DemoModule);
        nxb::Definition d;
        d.name = ModuleName(prefix, number);
        d.description = "Demo module " + std::to_string(number);
        d.categories = {{"init", "Start-up and shutdown", 10},
                        {"io", "Input and output", 10},
                        {"tick", "Timer ticks", 10},
                        {"error", "Errors", 10}};
        DemoModule* self = demo.get();
        d.actions = {{"burst", "Trace P1 lines at once (at most 100000)",
                      [self](uint32_t p1, uint32_t, uint32_t) { self->Burst(p1); }},
                     {"hello", "Trace a greeting with the three numbers",
                      [self](uint32_t p1, uint32_t p2, uint32_t p3) { self->Hello(p1, p2, p3); }}};
        demo->name_ = d.name;
        demo->module_ = nxb::Module::Register(std::move(d), error);
        if (demo->module_ == nullptr) return nullptr;
        return demo;
    }

    void Run(const Options& o) {
        Trace(kInit, 1, name_ + " starts");
        const auto start = std::chrono::steady_clock::now();
        uint64_t sequence = 0;
        TickLine line;
        while (!g_stop.load(std::memory_order_relaxed)) {
            uint64_t due = 1024;
            if (o.rate > 0) {
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                due = uint64_t(elapsed * double(o.rate)) + 1 - sequence;
            }
            uint64_t traced = 0;
            for (uint64_t i = 0; i < due; ++i) traced += TraceOne(kTick, line.Next()) ? 1 : 0;
            sequence += due;
            // Counted once a batch: a locked add with every line would cost the demo more than
            // the line's copy into the ring.
            traced_.fetch_add(traced, std::memory_order_relaxed);
            if (o.rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Trace(kInit, 1, name_ + " ends");
        module_->Flush();
    }

    const std::string& Name() const { return name_; }
    uint64_t Traced() const { return traced_.load(); }

  private:
    DemoModule() = default;

    // A line of 60 bytes, the size the benchmarks count on: "tick <10 digits> payload ...",
    // numbered from 1. The number is counted up in place: at full rate, formatting it would
    // cost more than tracing.
    class TickLine {
      public:
        std::string_view Next() {
            for (int i = kLastDigit; i >= kFirstDigit && ++text_[i] > '9'; --i) text_[i] = '0';
            return {text_, sizeof text_ - 1};
        }

      private:
        static constexpr int kFirstDigit = 5, kLastDigit = 14;
        char text_[61] = "tick 0000000000 payload ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    };

    bool TraceOne(uint32_t category, std::string_view text) {
        return module_->Enabled(category, 1) && module_->Trace(category, 1, text) == NXB_OK;
    }
    void Trace(uint32_t category, int level, std::string_view text) {
        if (!module_->Enabled(category, level)) return;
        if (module_->Trace(category, level, text) == NXB_OK)
            traced_.fetch_add(1, std::memory_order_relaxed);
    }
    // Runs on the library's thread, so it is kept to a size that the module's buffer takes.
    void Burst(uint32_t asked) {
        const uint32_t count = asked < kMaxBurst ? asked : kMaxBurst;
        for (uint32_t i = 1; i <= count; ++i)
            Trace(kIo, 1, "burst line " + std::to_string(i) + " of " + std::to_string(count));
    }
    void Hello(uint32_t p1, uint32_t p2, uint32_t p3) {
        Trace(kIo, 1,
              "hello " + std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3));
    }

    std::string name_;
    std::unique_ptr<nxb::Module> module_;
    std::atomic<uint64_t> traced_{0};
};

// The signals that end the demo in an orderly way.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void WaitForEnd(double seconds) {
    const sigset_t stopSignals = StopSignals();
    if (seconds <= 0) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        return;
    }
    timespec timeout{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (sigtimedwait(&stopSignals, nullptr, &timeout) < 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const cli::CommandLine commandLine = DemoCommandLine(&o);
    if (auto status = commandLine.Parse(argc, argv, stdout, stderr)) return *status;
    if (const std::string problem = CheckNamesFit(o); !problem.empty())
        return commandLine.UsageError(problem, stderr);
    // Only the main thread takes the stop signals.
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::vector<std::unique_ptr<DemoModule>> demos;
    for (int i = 1; i <= o.modules; ++i) {
        std::string error;
        auto demo = DemoModule::Start(o.prefix, i, &error);
        if (demo == nullptr) {
            std::fprintf(stderr, "nxb-demo: %s\n", error.c_str());
            return 1;
        }
        demos.push_back(std::move(demo));
    }
    std::vector<std::thread> threads;
    for (auto& demo : demos)
        for (int t = 0; t < o.threads; ++t) threads.emplace_back([&demo, &o] { demo->Run(o); });
    WaitForEnd(o.seconds);
    g_stop = true;
    for (auto& t : threads) t.join();
    for (const auto& demo : demos)
        std::printf("%s traced %" PRIu64 " lines\n", demo->Name().c_str(), demo->Traced());
    std::fflush(stdout);
    return 0;
}
