#pragma once
// The core's side of the trace hand-over: writes trace lines into the half of the monitor's
// trace buffer that the monitor reads next, keeps what does not fit in a bounded queue, and
// reports lines that the full queue had to drop. While no monitor is registered the queue keeps
// the newest lines, dropping the oldest, and the next monitor gets them first.
//
// The writing half always holds a valid trace block: lines ended by NUL, then an empty line.
// The monitor is told about a block by SignalText(), which the core calls once it has written
// what it had for now: a monitor told at the first line would take nearly empty halves, and each
// hand-over costs both sides far more than the lines it carries.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/shared_memory.h"
#include "core/monitor_event.h"
#include "wire/nxb_wire.h"

namespace nxb {

class HalfWriter {
  public:
    static constexpr size_t kDefaultQueueBytes = size_t(8) << 20;

    // now() gives the time text of the loss line.
    HalfWriter(size_t queueLimit, std::function<std::string_view()> now);
    ~HalfWriter();
    HalfWriter(const HalfWriter&) = delete;
    HalfWriter& operator=(const HalfWriter&) = delete;

    // Starts writing into half 1 of buffer, beginning with the lines kept until now; ready is
    // the monitor's event descriptor (owned).
    void Attach(std::unique_ptr<platform::SharedMemory> buffer, int ready);
    // Lines not yet written into a half stay queued for the next monitor.
    void Detach();
    bool Attached() const { return buffer_ != nullptr; }

    // Adds the line prefix + text (which fits into an empty half). Text may lie in memory a
    // module can still change: line ends found in the copy become blanks, so the block keeps
    // the shape the core gave it.
    void AddLine(std::string_view prefix, std::string_view text);
    // Whether a line of size bytes (its NUL included) goes straight into the writing half now.
    bool Fits(size_t size) const { return Attached() && queue_.empty() && size <= Room(); }
    // Where whole lines may be copied straight into the writing half (only while Fits(1)), and
    // how many bytes fit there; Written() must follow with the bytes of the whole lines copied
    // (0 for none), before the monitor can take the half or is signalled.
    char* WriteSpace(size_t* room) const {
        *room = Room();
        return Half() + fill_;
    }
    void Written(size_t bytes);
    bool HalfEmpty() const { return fill_ == 0; }
    // Sets the monitor's event once the writing half has text, once a block: the event is
    // auto-reset, so further signals before the monitor takes the block would add nothing. An
    // empty half first takes the loss line of the lines counted lost meanwhile.
    void SignalText();
    // Sets the event before the writing half has text, for a caller that fills it before the
    // monitor can take it: with lines that are sure to come, the monitor need not wait for the
    // copy to hear of them.
    void SignalComingText();
    // SignalText() once the block is worth a hand-over: at once when no more lines are on their
    // way, else when it is a quarter full or its first line has waited kAnnounceDelay. A module
    // tracing a little slower than the core takes its lines would otherwise get every few lines
    // a hand-over of their own, which costs both sides far more than the lines.
    void AnnounceText(bool moreComing);
    static constexpr size_t kAnnounceBytes = wire::kHalfBytes / 4;
    static constexpr std::chrono::microseconds kAnnounceDelay{1000};
    // Lines a module dropped before they reached the core; the next block reports them, or the
    // current one when it is still empty as the core signals.
    void CountLost(uint64_t lines);
    // Writes the loss line into the writing half at once when it is still empty, for a loss
    // that no line may follow soon.
    void WriteLossLineNow();

    // The monitor takes the half being written; writing goes on in the other half, from its
    // first byte, as a new block.
    void TakeHalf();
    // Halves the monitor has taken so far.
    uint64_t HalvesTaken() const { return halvesTaken_; }

    uint64_t LinesLost() const { return totalLost_; }
    size_t QueuedBytes() const { return queuedBytes_; }
    size_t FreeBytes() const { return queueLimit_ - queuedBytes_; }

  private:
    struct Chunk {
        std::vector<char> bytes;
        size_t read = 0;
    };

    char* Half() const;
    size_t Room() const;
    void WriteLine(std::string_view prefix, std::string_view text);
    void Enqueue(std::string_view prefix, std::string_view text);
    void DropOldestLine();
    void DrainQueue();
    void StartBlock();
    // The loss line of the lines counted lost since the last one, when there are any.
    void WriteLostLine();

    size_t queueLimit_;
    std::function<std::string_view()> now_;
    std::unique_ptr<platform::SharedMemory> buffer_;
    std::unique_ptr<MonitorEvent> ready_;
    int writingHalf_ = 0;
    size_t fill_ = 0;
    bool signalled_ = false;
    std::optional<std::chrono::steady_clock::time_point> unsignalledSince_;
    uint64_t halvesTaken_ = 0;
    std::deque<Chunk> queue_;
    std::vector<std::vector<char>> spareChunks_;  // drained chunks kept for reuse
    size_t queuedBytes_ = 0;
    uint64_t pendingLost_ = 0;
    uint64_t totalLost_ = 0;
};

}  // namespace nxb
