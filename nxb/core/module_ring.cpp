#include "core/module_ring.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "protocol/trace_text.h"

namespace nxb {

std::unique_ptr<ModuleRing> ModuleRing::Attach(int mapping, int wake, std::string name,
                                               std::string* error) {
    auto memory = platform::SharedMemory::Attach(mapping, ring::kFileBytes, error);
    if (!memory) {
        close(mapping);
        close(wake);
        return nullptr;
    }
    return std::unique_ptr<ModuleRing>(new ModuleRing(std::move(memory), wake, std::move(name)));
}

ModuleRing::ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name)
    : memory_(std::move(memory)),
      wake_(wake),
      ownLine_(name + ' '),
      reader_(memory_->Data(), ring::kDataBytes) {}

ModuleRing::~ModuleRing() {
    close(wake_);
}

ModuleRing::Drained ModuleRing::Drain(TraceDelivery& delivery, size_t budget,
                                      const Accepts& accepts) {
    if (const uint64_t lost = reader_.TakeLost(); lost > 0) delivery.CountLost(lost);
    size_t moved = 0;
    for (;;) {
        const char* bytes = nullptr;
        size_t size = 0;
        const ring::RingReader::Next next = reader_.Available(&bytes, &size);
        if (next == ring::RingReader::Next::Empty) {
            reader_.Publish();
            return Drained::Empty;
        }
        if (next == ring::RingReader::Next::Corrupt || moved >= budget) {
            reader_.Publish();
            return next == ring::RingReader::Next::Corrupt ? Drained::Corrupt : Drained::Budget;
        }
        // Straight into the half in one run while it takes lines; else line by line.
        const Step step = delivery.Fits(1) ? IntoHalf(delivery, bytes, size)
                                           : OneLine(delivery, bytes, size, accepts);
        if (step.stop != Drained::Budget) {
            reader_.Publish();
            return step.stop;
        }
        moved += step.bytes;
        taken_ += step.bytes;
    }
}

bool ModuleRing::HasLines() const {
    const char* bytes = nullptr;
    size_t size = 0;
    return reader_.Available(&bytes, &size) != ring::RingReader::Next::Empty;
}

// Copies as much as the half has room for and keeps the whole lines of the copy.
ModuleRing::Step ModuleRing::IntoHalf(TraceDelivery& delivery, const char* bytes, size_t size) {
    size_t room = 0;
    char* out = delivery.WriteSpace(&room);
    const size_t n = std::min(size, room);
    std::memcpy(out, bytes, n);
    const LineRun run = CheckLines(out, n);
    delivery.Written(run.whole);
    reader_.Consume(run.whole);
    if (run.corrupt) return {Drained::Corrupt, run.whole};
    if (run.lapEnd) return {reader_.SkipToLapEnd() ? Drained::Budget : Drained::Corrupt, run.whole};
    if (run.whole > 0) return {Drained::Budget, run.whole};
    // Not one whole line: either the next line needs more room than the half has left, or the
    // published bytes end inside a line, or the line would not fit even an empty half.
    if (n == size || delivery.HalfEmpty()) return {Drained::Corrupt, 0};
    return {Drained::Blocked, 0};
}

// The whole lines at the start of copy, up to a line that breaks the rules; line ends other than
// NUL become blanks.
ModuleRing::LineRun ModuleRing::CheckLines(char* copy, size_t size) const {
    LineRun run;
    while (run.whole < size) {
        if (copy[run.whole] == '\0') {
            run.lapEnd = true;
            return run;
        }
        size_t end = FindLineEndWide(copy, run.whole, size);
        for (; end < size && copy[end] != '\0'; end = FindLineEndWide(copy, end, size))
            copy[end] = ' ';
        if (end == size) return run;
        if (!ownLine_.Starts(copy + run.whole, end - run.whole, size - run.whole)) {
            run.corrupt = true;
            return run;
        }
        run.whole = end + 1;
    }
    return run;
}

// One line into the queue: copied out first, so that the module cannot change it between the
// check and the copy.
ModuleRing::Step ModuleRing::OneLine(TraceDelivery& delivery, const char* bytes, size_t size,
                                     const Accepts& accepts) {
    const size_t n = std::min(size, kHalfBytes - 1);
    const void* nul = std::memchr(bytes, '\0', n);
    if (nul == nullptr) return {Drained::Corrupt, 0};
    const size_t length = size_t(static_cast<const char*>(nul) - bytes);
    if (length == 0) return {reader_.SkipToLapEnd() ? Drained::Budget : Drained::Corrupt, 0};
    line_.assign(bytes, length);
    if (!ownLine_.Starts(line_.data(), length, length)) return {Drained::Corrupt, 0};
    if (!accepts(length + 1)) return {Drained::Blocked, 0};
    delivery.AddLine({}, line_);
    reader_.Consume(length + 1);
    return {Drained::Budget, length + 1};
}

}  // namespace nxb
