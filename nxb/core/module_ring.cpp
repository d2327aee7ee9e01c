#include "core/module_ring.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "protocol/trace_text.h"

namespace nxb {

std::unique_ptr<ModuleRing> ModuleRing::Attach(int mapping, int wake, std::string name,
                                               std::string* error, LineTap* tap) {
    auto memory = platform::SharedMemory::Attach(mapping, ring::kFileBytes, error);
    if (!memory) {
        close(mapping);
        close(wake);
        return nullptr;
    }
    return std::unique_ptr<ModuleRing>(
        new ModuleRing(std::move(memory), wake, std::move(name), tap));
}

ModuleRing::ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name,
                       LineTap* tap)
    : memory_(std::move(memory)),
      wake_(wake),
      name_(std::move(name)),
      ownLine_(name_ + ' '),
      tap_(tap),
      losses_(ring::kLanes, RingLosses::Clock::now()),
      lostCounts_(ring::kLanes, 0) {
    lanes_.reserve(ring::kLanes);
    for (size_t lane = 0; lane < ring::kLanes; ++lane) lanes_.emplace_back(memory_->Data(), lane);
    if (ring::ReaderCanFence()) ring::MarkReaderFences(memory_->Data());
}

ModuleRing::~ModuleRing() {
    close(wake_);
}

// A lane after the other, each as far as the share left allows, until every lane is empty; the
// next drain begins with the lane after the last one served. An empty ring is left awake: the
// core marks it sleeping only before it sleeps itself, so a busy module pays no system call.
ModuleRing::Drained ModuleRing::Drain(HalfWriter& delivery, size_t budget, const Accepts& accepts) {
    if (!PassOnLost(delivery)) return Drained::Corrupt;
    size_t moved = 0;
    size_t emptyInARow = 0;
    for (;;) {
        if (emptyInARow == lanes_.size()) {
            if (!TimeToLookAtWritten() || !LinesWait()) return Drained::Empty;
            emptyInARow = 0;
        }
        if (moved >= budget) return Drained::Budget;
        const Step step = DrainLane(lanes_[firstLane_], delivery, budget - moved, accepts);
        moved += step.bytes;
        taken_ += step.bytes;
        if (step.stop == Drained::Blocked || step.stop == Drained::Corrupt) return step.stop;
        emptyInARow = step.stop == Drained::Empty ? emptyInARow + 1 : 0;
        firstLane_ = (firstLane_ + 1) % lanes_.size();
    }
}

// The lines the module's writers dropped since the last drain go to the delivery; false when the
// module's counts lie. The clock is read only when a count changed.
bool ModuleRing::PassOnLost(HalfWriter& delivery) {
    for (size_t lane = 0; lane < lanes_.size(); ++lane) lostCounts_[lane] = lanes_[lane].Lost();
    if (losses_.Unchanged(lostCounts_)) return true;
    uint64_t fresh = 0;
    if (!losses_.Take(lostCounts_, RingLosses::Clock::now(), &fresh)) return false;
    delivery.CountLost(fresh);
    if (tap_ != nullptr) tap_->CountLost(fresh);
    return true;
}

// Moves up to about budget bytes of one lane; Empty once it has no more.
ModuleRing::Step ModuleRing::DrainLane(ring::LaneReader& lane, HalfWriter& delivery, size_t budget,
                                       const Accepts& accepts) {
    size_t moved = 0;
    for (;;) {
        const char* bytes = nullptr;
        size_t size = 0;
        const ring::LaneReader::Next next = lane.Available(&bytes, &size);
        if (next != ring::LaneReader::Next::Bytes || moved >= budget) {
            lane.Publish();
            if (next == ring::LaneReader::Next::Corrupt) return {Drained::Corrupt, moved};
            return {next == ring::LaneReader::Next::Empty ? Drained::Empty : Drained::Budget,
                    moved};
        }
        // Straight into the half in one run while it takes lines; else line by line.
        const Step step = delivery.Fits(1) ? IntoHalf(lane, delivery, bytes, size)
                                           : OneLine(lane, delivery, bytes, size, accepts);
        moved += step.bytes;
        if (step.stop != Drained::Budget) {
            lane.Publish();
            return {step.stop, moved};
        }
    }
}

bool ModuleRing::AllLanesEmpty() const {
    return std::all_of(lanes_.begin(), lanes_.end(),
                       [](const ring::LaneReader& lane) { return lane.Empty(); });
}

bool ModuleRing::LinesWait() {
    bool wait = false;
    for (ring::LaneReader& lane : lanes_) wait = lane.LookAtWritten() || wait;
    return wait;
}

// A module's last lines before it pauses may lie beyond its committed marks. A drain that finds
// the ring empty reads the written marks once in a while, so that those lines come even while
// other modules keep the core from sleeping, but not at every drain, which would take their
// cache lines from the module's threads as they write.
bool ModuleRing::TimeToLookAtWritten() {
    constexpr uint32_t kEmptyDrainsPerLook = 16;
    return gone_ || ++emptyDrains_ % kEmptyDrainsPerLook == 0;
}

// Copies as much as the half has room for and keeps the whole lines of the copy.
ModuleRing::Step ModuleRing::IntoHalf(ring::LaneReader& lane, HalfWriter& delivery,
                                      const char* bytes, size_t size) {
    size_t room = 0;
    char* out = delivery.WriteSpace(&room);
    const size_t n = std::min(size, room);
    std::memcpy(out, bytes, n);
    const LineRun run = CheckLines(out, n);
    delivery.Written(run.whole);
    if (tap_ != nullptr && run.whole > 0) tap_->TakeLines(name_, {out, run.whole}, run.lines);
    lane.Consume(run.whole);
    if (run.corrupt) return {Drained::Corrupt, run.whole};
    if (run.lapEnd) return PassLapEnd(lane, run.whole);
    if (run.whole > 0) return {Drained::Budget, run.whole};
    // Not one whole line: either the next line needs more room than the half has left, or the
    // published bytes end inside a line, or the line would not fit even an empty half.
    if (n == size || delivery.HalfEmpty()) return {Drained::Corrupt, 0};
    return {Drained::Blocked, 0};
}

// The unused rest of a lap counts against the turn's share like lines, so that a module that
// publishes empty laps as fast as the core passes them cannot keep it turning.
ModuleRing::Step ModuleRing::PassLapEnd(ring::LaneReader& lane, size_t moved) {
    const size_t skipped = lane.SkipToLapEnd();
    return {skipped > 0 ? Drained::Budget : Drained::Corrupt, moved + skipped};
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
        size_t end = wire::FindLineEnd(copy, run.whole, size);
        for (; end < size && copy[end] != '\0'; end = wire::FindLineEnd(copy, end, size))
            copy[end] = ' ';
        if (end == size) return run;
        if (!ownLine_.Starts(copy + run.whole, end - run.whole, size - run.whole)) {
            run.corrupt = true;
            return run;
        }
        run.whole = end + 1;
        ++run.lines;
    }
    return run;
}

// One line into the queue: copied out first, so that the module cannot change it between the
// check and the copy.
ModuleRing::Step ModuleRing::OneLine(ring::LaneReader& lane, HalfWriter& delivery,
                                     const char* bytes, size_t size, const Accepts& accepts) {
    const size_t n = std::min(size, kHalfBytes - 1);
    const void* nul = std::memchr(bytes, '\0', n);
    if (nul == nullptr) return {Drained::Corrupt, 0};
    const size_t length = size_t(static_cast<const char*>(nul) - bytes);
    if (length == 0) return PassLapEnd(lane, 0);
    line_.assign(bytes, length);
    if (!ownLine_.Starts(line_.data(), length, length)) return {Drained::Corrupt, 0};
    if (!accepts(length + 1)) return {Drained::Blocked, 0};
    delivery.AddLine({}, line_);
    // The string's terminating NUL ends the line for the tap as in the ring.
    if (tap_ != nullptr) tap_->TakeLines(name_, {line_.data(), length + 1}, 1);
    lane.Consume(length + 1);
    return {Drained::Budget, length + 1};
}

}  // namespace nxb
