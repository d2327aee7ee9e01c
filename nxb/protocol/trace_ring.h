#pragma once
// The shared-memory ring through which a module's library hands its trace lines to the core: a
// memfd that both map, a header page, then a power-of-two data area. Trace calls write their
// lines without a system call; the core copies them into the monitor's halves in large runs.
//
// The data area holds whole lines exactly as a trace block holds them: "<name> <time> <text>"
// and a NUL. A line never wraps: a NUL where a line would begin says that the rest of the data
// area is unused on this lap. Writers reserve space by moving the head, write their line, and
// then publish it by moving the committed mark, in the order of their reservations; the reader
// takes only bytes below that mark, so a line still being written (or left half-written by a
// killed module) is never read.
//
// The time is the core's local time of day: the reader keeps the offset of local time from
// UTC in the header, and writers add it to the clock.
//
// Wake-ups are batched. The reader marks the ring "sleeping" only when it found it empty, and a
// writer signals the ring's event only when it finds that mark (and clears it). A writer that
// finds no room asks to be woken once the ring has drained to a level, and sleeps on a futex word
// that the reader bumps when it gets there.
//
// The reader trusts nothing in the ring: it reads its tail from its own memory, checks the
// committed mark against the data area, and looks at lines only in its own copy of them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nxb::ring {

inline constexpr size_t kHeaderBytes = 4096;
// As much as the core's queue holds: a module may trace this far ahead of a monitor that
// stalls before its lines are dropped.
inline constexpr size_t kDataBytes = size_t(8) << 20;
inline constexpr size_t kFileBytes = kHeaderBytes + kDataBytes;

// The library's side. Any number of threads may write at once.
class RingWriter {
  public:
    // base: the mapping (kHeaderBytes + dataBytes); wake: the event the reader watches.
    RingWriter(uint8_t* base, size_t dataBytes, int wake);

    // Writes prefix + text + NUL unless more than limit bytes would then wait in the ring;
    // false when it has no room for it now.
    bool TryWrite(std::string_view prefix, std::string_view text, size_t limit);
    // Waits until a line of this size (NUL included) fits within limit, or until the deadline
    // (false). The reader wakes the writers once no more than wakeAt bytes wait.
    bool WaitForRoom(size_t lineBytes, size_t limit, size_t wakeAt,
                     std::chrono::steady_clock::time_point deadline);
    // A line the ring could not take.
    void CountLost();
    // The core's offset of local time from UTC, in seconds.
    int32_t UtcOffset() const;

  private:
    size_t PaddingAt(uint64_t head, size_t need) const;
    bool HasRoom(uint64_t head, size_t need, size_t limit) const;
    void Publish(uint64_t from, uint64_t to);
    void WakeReader();

    uint8_t* base_;
    char* data_;
    size_t mask_;
    int wake_;
};

// The core's side: one reader per ring.
class RingReader {
  public:
    enum class Next { Bytes, Empty, Corrupt };

    RingReader(uint8_t* base, size_t dataBytes);

    // The published bytes at the tail, up to the end of the data area. Corrupt when the
    // committed mark lies outside the ring.
    Next Available(const char** bytes, size_t* size) const;
    void Consume(size_t bytes);
    // Passes over the unused rest of the data area; false when the writers have not published
    // all of it, which they never leave so.
    bool SkipToLapEnd();
    // Makes the consumed space known to the writers and wakes those whose level is reached.
    void Publish();
    // Marks the ring sleeping when nothing waits in it; false when a line arrived meanwhile.
    bool SleepIfEmpty();
    // Lines the writers dropped since the last call.
    uint64_t TakeLost();
    void SetUtcOffset(int32_t seconds);

  private:
    uint8_t* base_;
    const char* data_;
    size_t dataBytes_;
    uint64_t tail_ = 0;
    uint64_t published_ = 0;
    uint64_t lostSeen_ = 0;
};

// Prepares a fresh mapping: zeroed header, the reader marked sleeping so that the first line
// wakes it, and the offset of local time the core gave.
void InitRing(uint8_t* base, int32_t utcOffset);

}  // namespace nxb::ring
