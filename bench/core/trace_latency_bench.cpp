// trace_latency_bench [--rounds N] [--seconds S]: how long single nxb_trace calls take while a
// module floods a monitor that cannot keep up: korvix-console writing its rows to a file. A real
// nxbcored runs with --overflow drop, with --overflow block, and with --overflow block
// --block-timeout 100, which is what the dropping mode did while a full lane made a call wait up
// to 100 ms; the module traces from 4 and from 16 threads, and every call is timed. Each round
// prints the calls' p50, p99, p99.9 and max, and the share of the threads' time spent in calls over
// 1 ms, beside the same figures for a memcpy of the line timed the same way by the same threads in
// the same round: the price of the clock reads and of the machine's interruptions, which no trace
// call can undercut.
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nxb/nxb.h"
#include "nxb_fixture.h"
#include "trace_bench_options.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kText(60, 't');

// Durations in nanoseconds: exact below 1024, else in 64 steps for each power of two, so that
// millions of calls fit in a few kilobytes and every figure is within 2% of the true one.
class Histogram {
  public:
    void Add(uint64_t ns) {
        ++counts_[Bucket(ns)];
        ++count_;
        if (ns > max_) max_ = ns;
        if (ns > 1000000) slowNs_ += ns;
        totalNs_ += ns;
    }
    void Merge(const Histogram& other) {
        for (size_t i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
        count_ += other.count_;
        max_ = std::max(max_, other.max_);
        slowNs_ += other.slowNs_;
        totalNs_ += other.totalNs_;
    }
    // The smallest duration at least this share of the calls took no longer than.
    uint64_t Percentile(double share) const {
        const uint64_t rank = uint64_t(share * double(count_));
        uint64_t seen = 0;
        for (size_t i = 0; i < kBuckets; ++i) {
            seen += counts_[i];
            if (seen > rank) return LowestOf(i);
        }
        return max_;
    }
    uint64_t Max() const { return max_; }
    uint64_t Count() const { return count_; }
    // The share of the time in calls that lasted over 1 ms.
    double SlowShare() const { return totalNs_ > 0 ? double(slowNs_) / double(totalNs_) : 0; }

  private:
    static constexpr size_t kExact = 1024;
    static constexpr size_t kSteps = 64;
    static constexpr size_t kBuckets = kExact + 54 * kSteps;
    static size_t Bucket(uint64_t ns) {
        if (ns < kExact) return size_t(ns);
        const int power = std::bit_width(ns) - 1;  // 10 and more
        const size_t step = size_t(ns >> (power - 6)) & (kSteps - 1);
        return std::min(kBuckets - 1, kExact + size_t(power - 10) * kSteps + step);
    }
    static uint64_t LowestOf(size_t bucket) {
        if (bucket < kExact) return bucket;
        const size_t power = 10 + (bucket - kExact) / kSteps;
        const size_t step = (bucket - kExact) % kSteps;
        return (uint64_t(1) << power) + (uint64_t(step) << (power - 6));
    }
    std::vector<uint64_t> counts_ = std::vector<uint64_t>(kBuckets);
    uint64_t count_ = 0;
    uint64_t max_ = 0;
    uint64_t slowNs_ = 0;
    uint64_t totalNs_ = 0;
};

uint64_t Nanoseconds(Clock::duration d) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Each thread traces until the end, one memcpy of the line timed after every 16 calls.
struct Flood {
    Histogram calls;
    Histogram copies;
};

Flood RunThreads(nxb_module* module, int threads, std::chrono::duration<double> length) {
    std::vector<Flood> perThread(size_t(threads), Flood{});
    std::vector<std::thread> workers;
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Flood& mine = perThread[size_t(t)];
            char copy[128];
            for (uint64_t i = 0;; ++i) {
                const auto before = Clock::now();
                nxb_trace(module, NXB_NO_CATEGORY, 1, kText.data(), kText.size());
                const auto after = Clock::now();
                mine.calls.Add(Nanoseconds(after - before));
                if (i % 16 != 0) continue;
                if (after >= until) return;
                const auto copyStart = Clock::now();
                std::memcpy(copy, kText.data(), kText.size());
                asm volatile("" : : "r"(copy) : "memory");  // the copy must really happen
                mine.copies.Add(Nanoseconds(Clock::now() - copyStart));
            }
        });
    for (auto& worker : workers) worker.join();
    Flood all;
    for (const Flood& f : perThread) {
        all.calls.Merge(f.calls);
        all.copies.Merge(f.copies);
    }
    return all;
}

void PrintHistogram(const char* what, const Histogram& h) {
    std::printf(
        "    %-14s p50 %7.2f us  p99 %8.2f us  p99.9 %8.2f us  max %9.1f us  "
        "time in calls over 1 ms %5.1f%%  (%llu calls)\n",
        what, double(h.Percentile(0.5)) / 1e3, double(h.Percentile(0.99)) / 1e3,
        double(h.Percentile(0.999)) / 1e3, double(h.Max()) / 1e3, 100 * h.SlowShare(),
        static_cast<unsigned long long>(h.Count()));
}

struct Mode {
    const char* what;
    std::vector<std::string> arguments;  // of nxbcored
};

// One round: a fresh core and console, one module flooding it from `threads` threads.
bool RunRound(const Mode& mode, int threads, double seconds, const std::string& rowFile) {
    testsupport::NxbCore core({mode.arguments, {}, 0});
    if (!core.Ok()) {
        std::fprintf(stderr, "trace_latency_bench: no core: %s\n", core.Error().c_str());
        return false;
    }
    testsupport::ChildProcess console(
        {"/bin/sh", "-c", std::string("exec '") + KORVIX_CONSOLE_PATH + "' > '" + rowFile + "'"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // it registers as the monitor
    nxb_module_def definition{};
    definition.name = "flood";
    definition.description = "timed nxb_trace calls";
    nxb_module* module = nullptr;
    char error[256];
    if (nxb_register(&definition, &module, error, sizeof error) != NXB_OK) {
        std::fprintf(stderr, "trace_latency_bench: %s\n", error);
        return false;
    }
    const Flood flood = RunThreads(module, threads, std::chrono::duration<double>(seconds));
    nxb_unregister(module);
    console.CloseStdin();
    if (console.Wait(std::chrono::seconds(60)) != 0) console.Kill();
    PrintHistogram("nxb_trace", flood.calls);
    PrintHistogram("memcpy (base)", flood.copies);
    std::error_code ignored;
    std::printf("    the console wrote %.1f MB of rows\n",
                double(std::filesystem::file_size(rowFile, ignored)) / 1e6);
    std::filesystem::remove(rowFile, ignored);
    return true;
}

}  // namespace

// What --help tells.
constexpr cli::ProgramText kProgram{
    "trace_latency_bench",
    "How long single nxb_trace calls take while 4 and 16 threads flood korvix-console\n"
    "writing to a file, with nxbcored --overflow drop and block (and block with a bound of\n"
    "100 ms), beside a memcpy of the line timed the same way in the same run.",
    "trace_latency_bench --rounds 3 --seconds 2"};

int main(int argc, char** argv) {
    using enum benchsupport::TraceBenchOption;
    benchsupport::TraceBenchOptions options{.rounds = 3, .seconds = 2};
    if (auto status = benchsupport::ParseTraceBenchOptions(argc, argv, kProgram,
                                                           {kRounds, kSeconds}, &options))
        return *status;
    const std::string rowFile = (std::filesystem::temp_directory_path() /
                                 ("trace_latency_rows." + std::to_string(getpid())))
                                    .string();
    const Mode modes[] = {
        {"--overflow drop", {"--overflow", "drop"}},
        {"--overflow block", {"--overflow", "block"}},
        {"--overflow block --block-timeout 100 (as drop waited before)",
         {"--overflow", "block", "--block-timeout", "100"}},
    };
    for (const Mode& mode : modes)
        for (const int threads : {4, 16})
            for (int round = 1; round <= options.rounds; ++round) {
                std::printf("%s, %d threads, round %d\n", mode.what, threads, round);
                std::fflush(stdout);
                if (!RunRound(mode, threads, options.seconds, rowFile)) return 1;
            }
    return 0;
}
