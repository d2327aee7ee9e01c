#include "protocol/trace_ring.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/brief_spin.h"

namespace nxb::ring {
namespace {

// A writer that waits for room looks at the reader's tail after a pause that doubles from the
// first to the last: a lane drains within milliseconds while a monitor takes blocks, and a
// writer held up by a monitor that stalls costs its processor little.
constexpr std::chrono::microseconds kFirstRoomPause{50};
constexpr std::chrono::microseconds kLastRoomPause{1000};

// A writer of the shared lane that waits for the one before it to publish yields the processor
// after this many looks, in case that one was preempted.
constexpr int kLooksBeforeYield = 1024;

static_assert(kLaneHeadersOffset + kLanes * kLaneHeaderBytes <= kHeaderBytes);
static_assert(std::has_single_bit(kFirstLaneBytes) && std::has_single_bit(kLaneBytes),
              "lanes wrap by masking");

using detail::Word;

uint64_t LapEnd(uint64_t at, size_t size) {
    return at + size - size_t(at & (size - 1));
}

}  // namespace

void InitRing(uint8_t* base, int32_t utcOffset) {
    std::memset(base, 0, kHeaderBytes);
    Word<uint32_t>(base, kReaderSleepingOffset).store(1);
    Word<int32_t>(base, kUtcOffsetOffset).store(utcOffset);
}

void MarkReaderSleeping(uint8_t* base) {
    // Sequentially consistent, as the writers' publishing and their look at this mark after it:
    // either the reader sees the new line or the writer sees the mark.
    Word<uint32_t>(base, kReaderSleepingOffset).store(1, std::memory_order_seq_cst);
}

void SetUtcOffset(uint8_t* base, int32_t seconds) {
    auto offset = Word<int32_t>(base, kUtcOffsetOffset);
    if (offset.load(std::memory_order_relaxed) != seconds)
        offset.store(seconds, std::memory_order_relaxed);
}

bool RegisterForReaderFences() {
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED, 0, 0) == 0;
}

bool ReaderCanFence() {
    static const bool can = [] {
        const long offered = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return offered > 0 && (offered & MEMBARRIER_CMD_GLOBAL_EXPEDITED) != 0;
    }();
    return can;
}

void MarkReaderFences(uint8_t* base) {
    Word<uint32_t>(base, kReaderFencesOffset).store(1, std::memory_order_seq_cst);
}

bool FenceWriters() {
    return syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL_EXPEDITED, 0, 0) == 0;
}

LaneWriter::LaneWriter(uint8_t* base, size_t lane, int wake, bool fenceable)
    : base_(base),
      header_(base + LaneWordOffset(lane, 0)),
      data_(reinterpret_cast<char*>(base + LaneDataOffset(lane))),
      size_(LaneBytes(lane)),
      wake_(wake),
      shared_(lane == kSharedLane),
      fenceable_(fenceable) {}

bool LaneWriter::HasRoom(uint64_t head, size_t need, size_t limit) {
    const uint64_t end = head + PaddingAt(head, need) + need;
    if (!shared_ && end - tailSeen_ <= limit) return true;
    const uint64_t tail = Word<uint64_t>(header_, kTailWord).load(std::memory_order_seq_cst);
    if (!shared_) tailSeen_ = tail;
    return end - tail <= limit;
}

bool LaneWriter::ReserveShared(size_t need, size_t limit, uint64_t* at) {
    auto head = Word<uint64_t>(header_, kHeadWord);
    uint64_t from = head.load(std::memory_order_relaxed);
    do {
        if (!HasRoom(from, need, limit)) return false;
    } while (!head.compare_exchange_weak(from, from + PaddingAt(from, need) + need,
                                         std::memory_order_acq_rel, std::memory_order_relaxed));
    *at = from;
    return true;
}

// In the shared lane lines are published in the order of their reservations: a writer waits for
// the ones before it, which are busy copying a line at most.
void LaneWriter::PublishInOrder(uint64_t from, uint64_t to) {
    auto committed = Word<uint64_t>(header_, kCommittedWord);
    for (int looks = 0; committed.load(std::memory_order_acquire) != from; ++looks) {
        if (looks < kLooksBeforeYield) {
            platform::RelaxProcessor();
        } else {
            sched_yield();
        }
    }
    committed.store(to, std::memory_order_seq_cst);
}

void LaneWriter::MoveCommitted(uint64_t to) {
    Word<uint64_t>(header_, kCommittedWord).store(to, std::memory_order_release);
    committed_ = to;
}

// An own lane's committed mark catches up with its head; the shared lane's never trails.
void LaneWriter::CommitAll() {
    if (!shared_ && committed_ != head_) MoveCommitted(head_);
}

// The reader found the ring empty: a woken reader drains by the committed mark, so it is moved
// first.
void LaneWriter::WakeSleepingReader() {
    CommitAll();
    auto sleeping = Word<uint32_t>(base_, kReaderSleepingOffset);
    if (sleeping.exchange(0) == 0) return;
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool LaneWriter::WaitForRoom(size_t lineBytes, size_t resumeAt,
                             std::chrono::steady_clock::time_point deadline) {
    // The reader drains by the committed mark: all that waits is shown before the writer waits.
    CommitAll();
    for (auto pause = kFirstRoomPause;; pause = std::min(pause * 2, kLastRoomPause)) {
        const uint64_t head = shared_ ? Word<uint64_t>(header_, kHeadWord).load() : head_;
        if (HasRoom(head, lineBytes, resumeAt)) return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
    }
}

void LaneWriter::CountLost(uint64_t lines) {
    Word<uint64_t>(header_, kLostWord).fetch_add(lines, std::memory_order_relaxed);
}

size_t LaneWriter::Unread() const {
    const uint64_t published = std::max(Word<uint64_t>(header_, kCommittedWord).load(),
                                        Word<uint64_t>(header_, kWrittenWord).load());
    const uint64_t tail = Word<uint64_t>(header_, kTailWord).load();
    return published > tail ? size_t(std::min<uint64_t>(published - tail, size_)) : 0;
}

// Each line ends with a NUL; a NUL where a line would begin passes over the rest of the lap.
uint64_t UntakenLines(const uint8_t* base, size_t lane) {
    uint8_t* mutableBase = const_cast<uint8_t*>(base);
    uint8_t* header = mutableBase + LaneWordOffset(lane, 0);
    const uint64_t tail = Word<uint64_t>(header, kTailWord).load(std::memory_order_acquire);
    const uint64_t mark = std::max(Word<uint64_t>(header, kCommittedWord).load(),
                                   Word<uint64_t>(header, kWrittenWord).load());
    const size_t size = LaneBytes(lane);
    if (mark < tail || mark - tail > size) return 0;
    const char* data = reinterpret_cast<const char*>(base + LaneDataOffset(lane));
    uint64_t lines = 0;
    for (uint64_t at = tail; at < mark;) {
        const size_t offset = size_t(at & (size - 1));
        const size_t span = std::min<uint64_t>(mark - at, size - offset);
        const size_t length = strnlen(data + offset, span);
        if (length == 0) {
            at = LapEnd(at, size);
            continue;
        }
        ++lines;
        at += length + 1;
    }
    return lines;
}

LaneReader::LaneReader(uint8_t* base, size_t lane)
    : header_(base + LaneWordOffset(lane, 0)),
      data_(reinterpret_cast<const char*>(base + LaneDataOffset(lane))),
      size_(LaneBytes(lane)) {}

// The larger of the marks: an own lane's committed mark trails its written mark.
uint64_t LaneReader::PublishedMark(std::memory_order order) const {
    const uint64_t committed = Word<uint64_t>(header_, kCommittedWord).load(order);
    return std::max(committed, writtenSeen_);
}

LaneReader::Next LaneReader::Available(const char** bytes, size_t* size) const {
    const uint64_t waiting = PublishedMark() - tail_;
    if (waiting > size_) return Next::Corrupt;
    if (waiting == 0) return Next::Empty;
    const size_t offset = size_t(tail_ & (size_ - 1));
    *bytes = data_ + offset;
    *size = std::min<size_t>(size_t(waiting), size_ - offset);
    return Next::Bytes;
}

void LaneReader::Consume(size_t bytes) {
    tail_ += bytes;
}

bool LaneReader::LookAtWritten() {
    const uint64_t written = Word<uint64_t>(header_, kWrittenWord).load(std::memory_order_seq_cst);
    writtenSeen_ = std::max(writtenSeen_, written);
    return PublishedMark(std::memory_order_seq_cst) != tail_;
}

size_t LaneReader::SkipToLapEnd() {
    const uint64_t end = LapEnd(tail_, size_);
    const size_t skipped = size_t(end - tail_);
    if (PublishedMark() - tail_ < skipped) return 0;
    tail_ = end;
    return skipped;
}

void LaneReader::Publish() {
    if (tail_ == published_) return;
    published_ = tail_;
    // Releasing: the lines read are out before a writer may write over them.
    Word<uint64_t>(header_, kTailWord).store(tail_, std::memory_order_release);
}

bool LaneReader::Empty() const {
    return PublishedMark() == tail_;
}

uint64_t LaneReader::Lost() const {
    return Word<uint64_t>(header_, kLostWord).load(std::memory_order_relaxed);
}

}  // namespace nxb::ring
