#pragma once
// The shared memory through which a module's library hands its trace lines to the core: a memfd
// that both map, a header page, then the data areas of a fixed number of lanes. Trace calls write
// their lines without a system call; the core copies them into the monitor's halves in large runs.
//
// Lanes. Each tracing thread takes a lane of its own on its first line and keeps it until it
// ends: its writes need no atomic read-modify-write and wait for no other thread, and a plain
// store publishes each line. Threads beyond kOwnLanes share the last lane, whose writers reserve
// space by moving its head and publish in the order of their reservations. There are enough own
// lanes for the threads of all but the largest programs: a shared lane serialises its writers,
// and sixteen threads that took turns at one ran at half the rate of four in lanes of their own.
// One mapping holds all lanes, so that a module costs the core one mapping and one event however
// many threads it has. The core drains the lanes in turns: the lines of one thread keep their
// order, those of different threads arrive in the order the core finds them.
//
// Size. The first lane holds 8 MiB, as much as the core's queue keeps for a monitor that is not
// there: the first thread that traces, in most modules the only one, may trace that far ahead of
// a monitor that stalls before its lines are dropped (or, when the core blocks, it waits). The
// shared lane holds 8 MiB too: the library's own thread, whose handlers may trace a burst and
// which never waits for room, writes there. Every further lane holds 1 MiB, about 13000 lines of 80
// bytes, which a busy thread fills in tenths of a second. The library makes the first lane resident
// when it hands the ring over, and every other lane when a thread first writes it, so that no line
// meets a page fault: a module costs 8 MiB, each further lane its threads write 1 MiB however
// much they trace, the shared lane 8 MiB once written, and a module at most 47 MiB however many
// threads it has. (Smaller lanes, reused while still cached, measured no faster: a lane's lines are
// read by the core on another processor either way.)
//
// The data area of a lane holds whole lines exactly as a trace block holds them: "<name> <time>
// <text>" and a NUL. A line never wraps: a NUL where a line would begin says that the rest of the
// data area is unused on this lap. The reader takes only bytes below a lane's published marks, so
// a line still being written (or left half-written by a killed module) is never read.
//
// Two marks. An own lane's writer shows each line at once in its written mark, and moves the
// committed mark only once a batch of bytes has collected. The reader polls the committed mark
// while it drains, and reads the written mark only when it has caught up with the committed one
// now and then, before it sleeps, and for a module that has gone. A mark that the other side
// reads at every look loses its cache line to it each time, and the writer would then stall
// for the line's transfer with every line it publishes. The shared lane moves its committed mark
// with every line.
//
// The time is the core's local time of day: the reader keeps the offset of local time from UTC
// in the header, and writers add it to the clock.
//
// Fences. A writer's publishing must be ordered before its look at the reader's sleeping mark,
// and the reader's mark before its last look at the lanes. A full barrier with every line would
// cost a writer a fifth of its call, so where the kernel offers membarrier(2) the reader pays
// instead: before it sleeps it has every processor that runs a writer execute a barrier, and such
// writers publish with a plain store. Each side says what it can: the reader in the ring's
// header, a writer's process by registering with the kernel; without both, writers fence.
//
// Wake-ups are batched. The reader marks the ring "sleeping" only when it found every lane
// empty, and a writer signals the ring's event only when it finds that mark (and clears it). The
// reader never wakes a writer: waking a thread that sleeps on another processor costs the waker
// tens of microseconds on a virtual machine, and the reader is the core, for which the monitor
// waits. A writer that finds no room looks at the reader's tail now and then, sleeping on its own
// in between, until its lane has drained to a level.
//
// The reader trusts nothing in the ring: it reads its tails from its own memory, checks each
// committed mark against its lane, and looks at lines only in its own copy of them.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nxb::ring {

inline constexpr size_t kHeaderBytes = 3 * 4096;
inline constexpr size_t kOwnLanes = 32;
inline constexpr size_t kSharedLane = kOwnLanes;
inline constexpr size_t kLanes = kOwnLanes + 1;
inline constexpr size_t kFirstLaneBytes = size_t(8) << 20;
inline constexpr size_t kLaneBytes = size_t(1) << 20;

// Where the words of a lane's header lie in the mapping: what the core reads of it.
inline constexpr size_t kLaneHeadersOffset = 128;
inline constexpr size_t kLaneHeaderBytes = 256;
inline constexpr size_t kCommittedWord = 128;  // u64, writers: bytes published, in batches
inline constexpr size_t kWrittenWord = 192;    // u64, an own lane's writer: bytes published
// An own lane's writer moves its committed mark once this many bytes have collected behind it.
inline constexpr size_t kCommitBatchBytes = 4096;
inline constexpr size_t kHeadWord = 64;  // u64, writers of the shared lane: bytes reserved
inline constexpr size_t kLostWord = 80;  // u64, writers: lines the full lane dropped

inline constexpr size_t LaneWordOffset(size_t lane, size_t word) {
    return kLaneHeadersOffset + lane * kLaneHeaderBytes + word;
}
inline constexpr size_t LaneBytes(size_t lane) {
    return lane == 0 || lane == kSharedLane ? kFirstLaneBytes : kLaneBytes;
}
inline constexpr size_t LaneDataOffset(size_t lane) {
    size_t offset = kHeaderBytes;
    for (size_t before = 0; before < lane; ++before) offset += LaneBytes(before);
    return offset;
}
inline constexpr size_t kFileBytes = LaneDataOffset(kLanes);

// The library's side of one lane: one thread writes an own lane, any number the shared one. Each
// writer has a cache line of its own, so that threads in neighbouring lanes do not take the
// line of each other's head.
class alignas(64) LaneWriter {
  public:
    // base: the mapping; wake: the event the reader watches; fenceable: whether this process
    // registered for the reader's fences.
    LaneWriter(uint8_t* base, size_t lane, int wake, bool fenceable);

    // Writes prefix + text + NUL unless more than limit bytes would then wait in the lane;
    // false when it has no room for it now.
    bool TryWrite(std::string_view prefix, std::string_view text, size_t limit) {
        return TryWrite(prefix, {}, text, limit);
    }
    // The same with the line made of three parts, copied straight into the lane. Inline: this is
    // what every trace call does, and a call into the library's other objects per step would
    // cost it a large part of its time.
    inline bool TryWrite(std::string_view head, std::string_view middle, std::string_view text,
                         size_t limit);
    // Waits until the lane has drained so far that with a line of this size (NUL included) no
    // more than resumeAt bytes wait, or until the deadline (false).
    bool WaitForRoom(size_t lineBytes, size_t resumeAt,
                     std::chrono::steady_clock::time_point deadline);
    // Lines the lane could not take, or that the module dropped while it had no core.
    void CountLost(uint64_t lines = 1);
    // The bytes published that the reader has not taken yet, as the lane's words show: what a
    // thread that has not claimed the lane may look at, where its writer's state is another
    // thread's.
    size_t Unread() const;

  private:
    size_t PaddingAt(uint64_t head, size_t need) const {
        const size_t space = size_ - size_t(head & (size_ - 1));
        return space < need ? space : 0;
    }
    bool HasRoom(uint64_t head, size_t need, size_t limit);
    bool ReserveShared(size_t need, size_t limit, uint64_t* at);
    void PublishInOrder(uint64_t from, uint64_t to);
    void MoveCommitted(uint64_t to);
    void CommitAll();
    void WakeSleepingReader();
    inline bool Reserve(size_t need, size_t limit, uint64_t* at);
    inline void Publish(uint64_t from, uint64_t to);
    inline void WakeReader();

    uint8_t* base_;
    uint8_t* header_;
    char* data_;
    size_t size_;
    int wake_;
    bool shared_;
    bool fenceable_;
    // An own lane's writer keeps its head, and the tail it last saw, which only grows: the
    // reader's word is read again only when that one leaves no room.
    uint64_t head_ = 0;
    uint64_t tailSeen_ = 0;
    uint64_t committed_ = 0;  // an own lane's committed mark, as last moved
};

// The ring's own words that the writers look at with every line.
inline constexpr size_t kReaderSleepingOffset = 0;  // u32, reader: it found every lane empty
inline constexpr size_t kReaderFencesOffset = 4;    // u32, reader: it fences the writers first
// A lane's word that the reader moves: bytes consumed.
inline constexpr size_t kTailWord = 0;
// A writer asks for the cache lines this far ahead of its head, so that taking them from the
// reader's processor, which read them on the last lap, overlaps its work on the lines before.
inline constexpr size_t kPrepareAheadBytes = 1024;

namespace detail {
template <class T>
std::atomic_ref<T> Word(uint8_t* base, size_t offset) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(base + offset));
}

// Two cache lines, as a line of about 80 bytes may touch two.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("prfchw")))
#endif
inline void
PrepareAhead(const char* at) {
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
}
}  // namespace detail

// An own lane's writer moves its head alone; the shared lane's writers take turns at its word.
inline bool LaneWriter::Reserve(size_t need, size_t limit, uint64_t* at) {
    if (shared_) return ReserveShared(need, limit, at);
    const size_t pad = PaddingAt(head_, need);
    if (head_ + pad + need - tailSeen_ > limit && !HasRoom(head_, need, limit)) return false;
    *at = head_;
    head_ += pad + need;
    return true;
}

inline bool LaneWriter::TryWrite(std::string_view head, std::string_view middle,
                                 std::string_view text, size_t limit) {
    const size_t need = head.size() + middle.size() + text.size() + 1;
    uint64_t at = 0;
    if (!Reserve(need, limit, &at)) return false;
    const size_t mask = size_ - 1;
    const size_t pad = PaddingAt(at, need);
    if (pad > 0) data_[at & mask] = '\0';
    char* line = data_ + ((at + pad) & mask);
    std::memcpy(line, head.data(), head.size());
    line += head.size();
    if (!middle.empty()) std::memcpy(line, middle.data(), middle.size());
    line += middle.size();
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    Publish(at, at + pad + need);
    detail::PrepareAhead(data_ + ((at + pad + need + kPrepareAheadBytes) & mask));
    WakeReader();
    return true;
}

// The store of the mark the reader looks at before it sleeps must be ordered before the look at
// the reader's sleeping mark after it: by a full barrier, or by the reader's fence.
inline void LaneWriter::Publish(uint64_t from, uint64_t to) {
    if (shared_) return PublishInOrder(from, to);
    auto written = detail::Word<uint64_t>(header_, kWrittenWord);
    if (fenceable_ &&
        detail::Word<uint32_t>(base_, kReaderFencesOffset).load(std::memory_order_relaxed)) {
        written.store(to, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        written.store(to, std::memory_order_seq_cst);
    }
    if (to - committed_ >= kCommitBatchBytes) MoveCommitted(to);
}

// Only a reader that found the ring empty needs the system call; one that is busy comes back
// to the ring by itself.
inline void LaneWriter::WakeReader() {
    if (detail::Word<uint32_t>(base_, kReaderSleepingOffset).load(std::memory_order_seq_cst) != 0)
        WakeSleepingReader();
}

// The core's side of one lane.
class LaneReader {
  public:
    enum class Next { Bytes, Empty, Corrupt };

    LaneReader(uint8_t* base, size_t lane);

    // The published bytes at the tail, up to the end of the data area, as far as the committed
    // mark and the written mark last looked at show. Corrupt when a mark lies outside the lane.
    Next Available(const char** bytes, size_t* size) const;
    // Reads the written mark as well; whether bytes wait. Sequentially consistent, to follow
    // MarkReaderSleeping.
    bool LookAtWritten();
    void Consume(size_t bytes);
    // Passes over the unused rest of the data area; the bytes passed over, or 0 when the writers
    // have not published all of it, which they never leave so.
    size_t SkipToLapEnd();
    // Makes the consumed space known to the writers.
    void Publish();
    // Whether the marks looked at so far show nothing beyond the tail.
    bool Empty() const;
    // Lines the writers say they dropped so far: a count the writers' process can set to
    // anything.
    uint64_t Lost() const;

  private:
    uint8_t* header_;
    const char* data_;
    size_t size_;
    uint64_t PublishedMark(std::memory_order order = std::memory_order_acquire) const;

    uint64_t tail_ = 0;
    uint64_t writtenSeen_ = 0;
    uint64_t published_ = 0;
};

// The writer's process registers for the reader's fences; false when the kernel offers none.
bool RegisterForReaderFences();
// Whether this process can fence the writers; asked once.
bool ReaderCanFence();
// The reader says in the ring's header that it fences the writers before it sleeps.
void MarkReaderFences(uint8_t* base);
// Has every processor that runs a registered writer execute a full barrier; false when it could
// not, and the reader then must not sleep.
bool FenceWriters();

// The writers' side after the reader has gone: the lines written into the lane that the reader
// never took (as far as the tail it published shows).
uint64_t UntakenLines(const uint8_t* base, size_t lane);

// Prepares a fresh mapping: zeroed header, the reader marked sleeping so that the first line
// wakes it, and the offset of local time the core gave.
void InitRing(uint8_t* base, int32_t utcOffset);
// The reader found every lane empty; it looks at each once more before it sleeps, and sleeps only
// when all are still empty: a writer then sees the mark and wakes it.
void MarkReaderSleeping(uint8_t* base);
// The core's offset of local time from UTC, in seconds.
inline constexpr size_t kUtcOffsetOffset = 64;  // i32, reader: local time minus UTC, in seconds
inline int32_t UtcOffset(const uint8_t* base) {
    return detail::Word<int32_t>(const_cast<uint8_t*>(base), kUtcOffsetOffset)
        .load(std::memory_order_relaxed);
}
void SetUtcOffset(uint8_t* base, int32_t seconds);

}  // namespace nxb::ring
