// Row files on any bytes: cutting into lines does not depend on how the bytes arrive, a row
// written back reads as the same row, and LoadRows adds one row per line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_view.h"
#include "traceview/row_file.h"
#include "traceview/row_format.h"

using namespace traceview;
using namespace traceview::fuzzing;

namespace {

std::vector<std::string> CutLines(std::string_view bytes, size_t piece) {
    std::vector<std::string> lines;
    auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    RowFileLineSplitter splitter;
    for (size_t start = 0; start < bytes.size(); start += piece) {
        splitter.Feed(bytes.substr(start, piece), collect);
    }
    splitter.Finish(collect);
    return lines;
}

bool SameTexts(const RowTexts& left, const RowTexts& right) {
    return left.number == right.number && left.time == right.time && left.module == right.module &&
           left.text == right.text;
}

// LoadRows of bytes through a file that lives only in memory.
size_t RowsLoaded(std::string_view bytes) {
    static FuzzView fuzz;
    int fd = memfd_create("korvix-row-file-fuzz", MFD_CLOEXEC);
    Require(fd >= 0, "memory file");
    Require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
            "memory file written");
    fuzz.dialog.answer = "/proc/self/fd/" + std::to_string(fd);
    fuzz.view.ClearDebug();
    size_t before = fuzz.view.RowCount();
    Require(fuzz.view.LoadRows(), "file read");
    close(fd);
    return fuzz.view.RowCount() - before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> lines = CutLines(bytes, bytes.size() + 1);
    Require(CutLines(bytes, 1 + data[0] % 16) == lines, "pieces do not matter");

    for (const std::string& line : lines) {
        RowTexts texts = SplitRowFileLine(line);
        std::string written;
        AppendRowLine(written, texts, kFileLineEnd);
        std::vector<std::string> again = CutLines(written, written.size() + 1);
        Require(again.size() == 1, "a row is one line");
        Require(SameTexts(SplitRowFileLine(again[0]), texts), "a row reads back the same");
    }
    Require(RowsLoaded(bytes) == lines.size(), "one row per line");
    return 0;
}
