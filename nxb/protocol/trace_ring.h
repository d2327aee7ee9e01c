#pragma once
// The shared-memory ring through which a module's library hands its trace lines to the core: a
// memfd that both map, a header page, then a power-of-two data area of records. Trace calls
// write records without a system call; the core drains them into the monitor's halves.
//
// A record is 16-byte aligned: a u64 stamp, a u32 length, a u32 kind, then the text (kind
// Line) or nothing (kind Padding, which fills the data area up to its end so that no record
// wraps). A writer reserves space by moving the head, fills the record and stores the stamp
// last: the record's own position in the ring's byte stream. The reader takes the record at its
// tail only when the stamp there equals the tail, so a record still being written (or left
// half-written by a killed module) is never read, and bytes of an earlier lap never pass for a
// new record.
//
// Wake-ups are batched. The reader marks the ring "sleeping" only when it found it empty, and a
// writer signals the ring's event only when it finds that mark (and clears it). A writer that
// finds the ring full marks "waiting" and sleeps on a futex word that the reader bumps after it
// has freed space.
//
// The reader trusts nothing in the ring: it reads its tail from its own memory, reads every
// record header once, and checks each length against the data area before it uses it.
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
inline constexpr size_t kRecordHeaderBytes = 16;
inline constexpr size_t kRecordAlign = 16;

enum class RecordKind : uint32_t { Line = 1, Padding = 2 };

// Bytes a line of this length takes in the ring.
inline constexpr size_t RecordBytes(size_t textBytes) {
    return (kRecordHeaderBytes + textBytes + kRecordAlign - 1) & ~(kRecordAlign - 1);
}

// The library's side. Any number of threads may write at once.
class RingWriter {
  public:
    // base: the mapping (kHeaderBytes + dataBytes); wake: the event the reader watches.
    RingWriter(uint8_t* base, size_t dataBytes, int wake);

    // Writes one line; false when the ring has no room for it now.
    bool TryWrite(std::string_view line);
    // Waits until a line of this length might fit, or until the deadline; false on time-out.
    bool WaitForRoom(size_t textBytes, std::chrono::steady_clock::time_point deadline);
    // A line the ring could not take.
    void CountLost();
    // True once the reader has taken everything written so far.
    bool Drained() const;

  private:
    size_t PaddingAt(uint64_t head, size_t need) const;
    bool HasRoom(uint64_t head, size_t need) const;
    void WakeReader();

    uint8_t* base_;
    uint8_t* data_;
    size_t mask_;
    int wake_;
};

// The core's side: one reader per ring.
class RingReader {
  public:
    enum class Next { Line, Empty, Corrupt };

    RingReader(uint8_t* base, size_t dataBytes, size_t maxTextBytes);

    // The line at the tail, in *text (pointing into the ring: copy it before Consume). Padding
    // is passed over. Corrupt when a header does not describe a record that fits.
    Next Peek(std::string_view* text);
    void Consume();
    // Makes the consumed space known to the writers and wakes those that wait for it.
    void Publish();
    // Marks the ring sleeping when nothing waits in it; false when a line arrived meanwhile.
    bool SleepIfEmpty();
    // Lines the writers dropped since the last call.
    uint64_t TakeLost();

  private:
    uint8_t* base_;
    uint8_t* data_;
    size_t dataBytes_;
    size_t maxTextBytes_;
    uint64_t tail_ = 0;
    uint64_t published_ = 0;
    uint64_t pendingBytes_ = 0;  // of the record Peek found
    uint64_t lostSeen_ = 0;
};

// Prepares a fresh mapping: zeroed header, the reader marked sleeping so that the first line
// wakes it.
void InitRing(uint8_t* base);

}  // namespace nxb::ring
