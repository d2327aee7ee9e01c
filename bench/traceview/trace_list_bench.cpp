// Ingest of trace blocks into the trace list, beside a plain memchr line count over the same
// bytes measured in the same run; the same ingest with the log file on beside it off; and the
// heap the rows of a full list take.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "traceview/korvix_view.h"

namespace {

using traceview::kTraceBlockSize;

class NoFileDialog final : public traceview::FileDialog {
  public:
    std::optional<std::string> Choose(traceview::FileDialogUse,
                                      const traceview::FileDialogOptions&) override {
        return std::nullopt;
    }
};

class FixedMachine final : public traceview::SystemInfoSource {
  public:
    std::string OsText() const override { return "Linux"; }
    std::string BiosVersion() const override { return ""; }
    std::string BiosDate() const override { return ""; }
    std::vector<std::string> ProcessorTexts() const override { return {"cpu"}; }
    traceview::MemoryStatus Memory() const override { return {}; }
};

// The lookup a command interpreter makes: the word upper-cased and packed into one number,
// searched among the registered names packed alike.
std::optional<uint64_t> PackedUpperName(std::string_view word) {
    if (word.empty() || word.size() > 5) return std::nullopt;
    uint64_t key = 0;
    for (char letter : word) {
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        key = key << 8 | static_cast<unsigned char>(letter);
    }
    return key;
}

bool IsRegisteredModule(std::string_view word) {
    static const std::vector<uint64_t> kKeys = [] {
        std::vector<uint64_t> keys;
        for (std::string_view name : {"DRV", "NET", "DISK", "USB"})
            keys.push_back(*PackedUpperName(name));
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    std::optional<uint64_t> key = PackedUpperName(word);
    return key && std::binary_search(kKeys.begin(), kKeys.end(), *key);
}

// A whole half of NUL-ended lines "DRV 12:00:01,500 <text>" of lineLength bytes each, then
// the empty line that ends the block.
struct Block {
    std::unique_ptr<char[]> bytes = std::make_unique<char[]>(kTraceBlockSize);
    size_t lines = 0;
    size_t used = 0;
};

Block MakeBlock(size_t lineLength) {
    Block block;
    std::memset(block.bytes.get(), 0, kTraceBlockSize);
    std::string line = "DRV 12:00:01,500 ";
    while (line.size() < lineLength) line.push_back(static_cast<char>('a' + line.size() % 26));
    while (block.used + line.size() + 2 <= kTraceBlockSize) {
        std::memcpy(block.bytes.get() + block.used, line.data(), line.size());
        block.used += line.size() + 1;
        ++block.lines;
    }
    return block;
}

size_t CountLinesWithMemchr(const char* bytes, size_t size) {
    size_t lines = 0;
    const char* end = bytes + size;
    for (const char* at = bytes; at < end; ++lines) {
        const char* nul = static_cast<const char*>(std::memchr(at, '\0', end - at));
        if (nul == nullptr || nul == at) break;
        at = nul + 1;
    }
    return lines;
}

// Bytes per second of the memchr line count over block, measured for about a fifth second.
double MemchrBytesPerSecond(const Block& block) {
    using Clock = std::chrono::steady_clock;
    size_t rounds = 0;
    auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    do {
        for (int repeat = 0; repeat < 64; ++repeat, ++rounds) {
            benchmark::DoNotOptimize(CountLinesWithMemchr(block.bytes.get(), block.used));
            benchmark::ClobberMemory();
        }
        elapsed = Clock::now() - start;
    } while (elapsed.count() < 0.2);
    return static_cast<double>(rounds * block.used) / elapsed.count();
}

struct ViewParts {
    std::atomic<int> viewReady{0};
    platform::MemorySettingsStore settings;
    NoFileDialog dialog;
    FixedMachine machine;
};

void BM_IngestBeside_memchr(benchmark::State& state) {
    ViewParts parts;
    traceview::CKorvixView view(IsRegisteredModule, parts.viewReady, parts.settings, parts.dialog,
                                parts.machine);
    view.OnInitialUpdate();
    view.SetMaxLines(static_cast<int>(state.range(0)));
    Block block = MakeBlock(60);
    // Fill the list to its cap first, so that every row measured also removes one.
    while (view.RowCount() < static_cast<size_t>(state.range(0))) {
        view.AppendTraceBlock(block.bytes.get());
    }
    double baseline = MemchrBytesPerSecond(block);

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) view.AppendTraceBlock(block.bytes.get());
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    double seconds = elapsed.count();
    double bytesPerSecond = static_cast<double>(state.iterations() * block.used) / seconds;
    state.counters["rows_per_s"] = static_cast<double>(state.iterations() * block.lines) / seconds;
    state.counters["MB_per_s"] = bytesPerSecond / 1e6;
    state.counters["memchr_MB_per_s"] = baseline / 1e6;
    // Ingest rate over memchr rate: the goal is at least 0.25.
    state.counters["ratio"] = bytesPerSecond / baseline;
}
BENCHMARK(BM_IngestBeside_memchr)->Arg(10000)->Arg(99999)->Unit(benchmark::kMicrosecond);

// A log file dialog that always answers with one path.
class LogPathDialog final : public traceview::FileDialog {
  public:
    explicit LogPathDialog(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Choose(traceview::FileDialogUse,
                                      const traceview::FileDialogOptions&) override {
        return path_;
    }

  private:
    std::string path_;
};

// Seconds the view takes for `blocks` trace blocks.
double IngestSeconds(traceview::CKorvixView& view, const Block& block, int blocks) {
    auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < blocks; ++index) view.AppendTraceBlock(block.bytes.get());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ingest with the log file on beside the same ingest with it off, taken in turns in the same
// run, into a list at its cap of 10000 rows. The log is a real file, emptied between turns.
void BM_IngestLoggingBeside_NotLogging(benchmark::State& state) {
    constexpr int kBlocksPerTurn = 64;
    char directory[] = "/tmp/korvix-log-bench-XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(directory) + "/bench.nxb";
    ViewParts parts;
    LogPathDialog dialog(path);
    traceview::CKorvixView view(IsRegisteredModule, parts.viewReady, parts.settings, dialog,
                                parts.machine);
    view.OnInitialUpdate();
    Block block = MakeBlock(60);
    while (view.RowCount() < static_cast<size_t>(view.MaxLines())) {
        view.AppendTraceBlock(block.bytes.get());
    }
    double loggingSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        plainSeconds += IngestSeconds(view, block, kBlocksPerTurn);
        view.ToggleLog();
        loggingSeconds += IngestSeconds(view, block, kBlocksPerTurn);
        view.ToggleLog();
        truncate(path.c_str(), 0);
    }
    std::remove(path.c_str());
    rmdir(directory);
    const double rows = static_cast<double>(state.iterations() * kBlocksPerTurn * block.lines);
    state.counters["logging_rows_per_s"] = rows / loggingSeconds;
    state.counters["plain_rows_per_s"] = rows / plainSeconds;
    // Logging on over logging off: the goal is at least 0.8.
    state.counters["ratio"] = plainSeconds / loggingSeconds;
}
BENCHMARK(BM_IngestLoggingBeside_NotLogging)
    ->Iterations(40)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// 99999 rows of 100-byte texts against the bytes of those texts.
void BM_HeapOf99999Rows(benchmark::State& state) {
    constexpr size_t kRows = 99999;
    constexpr size_t kTextLength = 100;
    const std::string prefix = "DRV 12:00:01,500 ";
    Block block = MakeBlock(prefix.size() + kTextLength);
    for (auto _ : state) {
        ViewParts parts;
        size_t before = HeapInUse();
        auto view = std::make_unique<traceview::CKorvixView>(
            IsRegisteredModule, parts.viewReady, parts.settings, parts.dialog, parts.machine);
        view->SetMaxLines(static_cast<int>(kRows));
        while (view->RowCount() < kRows) view->AppendTraceBlock(block.bytes.get());
        size_t heap = HeapInUse() - before;

        size_t textBytes = 0;
        size_t allTextBytes = 0;
        for (size_t index = 0; index < view->RowCount(); ++index) {
            traceview::RowView row = view->Row(index);
            textBytes += row.Text(traceview::kColumnText).size();
            for (int column = 0; column < traceview::kColumnCount; ++column) {
                allTextBytes += row.Text(column).size();
            }
        }
        state.counters["rows"] = static_cast<double>(view->RowCount());
        state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
        state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
        // Heap over the bytes of the "Text" column (goal: below 2), and over all four texts.
        state.counters["ratio_text"] = static_cast<double>(heap) / static_cast<double>(textBytes);
        state.counters["ratio_all"] = static_cast<double>(heap) / static_cast<double>(allTextBytes);
    }
}
BENCHMARK(BM_HeapOf99999Rows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
