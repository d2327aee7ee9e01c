#pragma once
// The core's end of one module's trace ring: maps it, copies the lines of its lanes into the
// delivery, a lane after the other in turns, and passes on the lines the module dropped.
// Everything in the ring is the module's to change at any moment, so lines are checked only in
// the core's own copy: each must begin with the module's name, end within its lane's published
// bytes and fit into a half; the lanes' counts of dropped lines must be plausible (RingLosses).
// A ring that breaks these rules ends with Corrupt, and only that module's lines are lost.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/shared_memory.h"
#include "core/core_taps.h"
#include "core/half_writer.h"
#include "core/line_scan.h"
#include "core/ring_losses.h"
#include "protocol/trace_ring.h"

namespace nxb {

class ModuleRing {
  public:
    enum class Drained {
        Empty,    // every line is out; AskToBeWoken() before the core waits
        Budget,   // the turn's share is out, more lines wait
        Blocked,  // the delivery takes no more now
        Corrupt,  // the module broke the ring's format
    };
    // Whether the delivery takes a line of this many bytes (its NUL included) now.
    using Accepts = std::function<bool(size_t)>;

    // Takes the mapping and the event (both owned); null with a message when unusable. A tap
    // sees every line the ring gives and every loss its writers count.
    static std::unique_ptr<ModuleRing> Attach(int mapping, int wake, std::string name,
                                              std::string* error, LineTap* tap = nullptr);
    ~ModuleRing();
    ModuleRing(const ModuleRing&) = delete;
    ModuleRing& operator=(const ModuleRing&) = delete;

    int Wake() const { return wake_; }
    void SetUtcOffset(int32_t seconds) { ring::SetUtcOffset(memory_->Data(), seconds); }
    // Moves lines into delivery while accepts() allows, up to about budget bytes.
    Drained Drain(HalfWriter& delivery, size_t budget, const Accepts& accepts);
    // Whether lines wait: a look at the ring's memory, no system call.
    bool HasLines() const { return !AllLanesEmpty(); }
    // Asks the module to signal the ring's event with its next line, which costs it a system
    // call: the core does so only before it sleeps, and then looks at the lanes once more, after
    // ring::FenceWriters when the module's writers rely on it.
    void AskToBeWoken() { ring::MarkReaderSleeping(memory_->Data()); }
    // Whether lines wait, to the last one published, which the committed marks may not show
    // yet; sequentially consistent.
    bool LinesWait();
    // The module has gone: every drain looks for its last lines to the end.
    void Leave() { gone_ = true; }
    // Bytes taken out of the ring so far.
    uint64_t BytesTaken() const { return taken_; }

  private:
    struct Step {
        Drained stop;  // Budget: went on
        size_t bytes;  // of the lane passed: lines, and unused ends of laps
    };
    struct LineRun {
        size_t whole = 0;  // bytes of whole lines
        size_t lines = 0;  // how many
        bool lapEnd = false;
        bool corrupt = false;
    };

    ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name,
               LineTap* tap);
    Step DrainLane(ring::LaneReader& lane, HalfWriter& delivery, size_t budget,
                   const Accepts& accepts);
    Step IntoHalf(ring::LaneReader& lane, HalfWriter& delivery, const char* bytes, size_t size);
    Step OneLine(ring::LaneReader& lane, HalfWriter& delivery, const char* bytes, size_t size,
                 const Accepts& accepts);
    Step PassLapEnd(ring::LaneReader& lane, size_t moved);
    bool PassOnLost(HalfWriter& delivery);
    bool AllLanesEmpty() const;
    bool TimeToLookAtWritten();
    LineRun CheckLines(char* copy, size_t size) const;

    std::unique_ptr<platform::SharedMemory> memory_;
    int wake_;
    const std::string name_;
    const PrefixMatcher ownLine_;  // "<name> ", with which every line begins
    LineTap* const tap_;           // null: no one watches the lines
    std::vector<ring::LaneReader> lanes_;
    size_t firstLane_ = 0;  // turns round, so that no lane is always last
    RingLosses losses_;
    std::vector<uint64_t> lostCounts_;  // the lanes' counts as read last
    std::string line_;                  // a line copied out of the ring for the queue
    uint64_t taken_ = 0;
    uint32_t emptyDrains_ = 0;
    bool gone_ = false;
};

}  // namespace nxb
