#include "protocol/trace_ring.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/brief_spin.h"

namespace nxb::ring {
namespace {

// Header words. What the reader writes, what the writers write when they reserve, the mark they
// publish and the reader's sleeping mark lie on separate cache lines, so that the sides take no
// line from each other that they do not need.
constexpr size_t kTailOffset = 0;             // u64, reader: bytes consumed
constexpr size_t kSpaceSignalOffset = 8;      // u32, reader: bumped when waiting writers may go on
constexpr size_t kWakeAtOffset = 12;          // u32, writers: wake them once no more bytes wait
constexpr size_t kUtcOffsetOffset = 16;       // i32, reader: local time minus UTC, in seconds
constexpr size_t kHeadOffset = 64;            // u64, writers: bytes reserved
constexpr size_t kReaderSleepingOffset = 72;  // u32, reader: it found the ring empty
constexpr size_t kLostOffset = 80;            // u64, writers: lines the full ring dropped
constexpr size_t kCommittedOffset = 128;      // u64, writers: bytes published

// A writer that waits for the one before it to publish yields the processor after this many
// looks, in case that one was preempted.
constexpr int kLooksBeforeYield = 1024;

template <class T>
std::atomic_ref<T> Word(uint8_t* base, size_t offset) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(base + offset));
}

void FutexWait(uint8_t* word, uint32_t expected, std::chrono::nanoseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec relative{time_t(seconds.count()), long((timeout - seconds).count())};
    syscall(SYS_futex, word, FUTEX_WAIT, expected, &relative, nullptr, 0);
}

void FutexWakeAll(uint8_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

void InitRing(uint8_t* base, int32_t utcOffset) {
    std::memset(base, 0, kHeaderBytes);
    Word<uint32_t>(base, kReaderSleepingOffset).store(1);
    Word<int32_t>(base, kUtcOffsetOffset).store(utcOffset);
}

RingWriter::RingWriter(uint8_t* base, size_t dataBytes, int wake)
    : base_(base),
      data_(reinterpret_cast<char*>(base + kHeaderBytes)),
      mask_(dataBytes - 1),
      wake_(wake) {}

// The bytes left unused at the end of the data area when a line of need bytes would not fit
// there.
size_t RingWriter::PaddingAt(uint64_t head, size_t need) const {
    const size_t space = mask_ + 1 - (head & mask_);
    return space < need ? space : 0;
}

bool RingWriter::HasRoom(uint64_t head, size_t need, size_t limit) const {
    const uint64_t tail = Word<uint64_t>(base_, kTailOffset).load(std::memory_order_seq_cst);
    return head + PaddingAt(head, need) + need - tail <= limit;
}

bool RingWriter::TryWrite(std::string_view prefix, std::string_view text, size_t limit) {
    const size_t need = prefix.size() + text.size() + 1;
    auto head = Word<uint64_t>(base_, kHeadOffset);
    uint64_t at = head.load(std::memory_order_relaxed);
    do {
        if (!HasRoom(at, need, limit)) return false;
    } while (!head.compare_exchange_weak(at, at + PaddingAt(at, need) + need,
                                         std::memory_order_acq_rel, std::memory_order_relaxed));
    const size_t pad = PaddingAt(at, need);
    if (pad > 0) data_[at & mask_] = '\0';
    char* line = data_ + ((at + pad) & mask_);
    std::memcpy(line, prefix.data(), prefix.size());
    std::memcpy(line + prefix.size(), text.data(), text.size());
    line[prefix.size() + text.size()] = '\0';
    Publish(at, at + pad + need);
    WakeReader();
    return true;
}

// Lines are published in the order of their reservations: a writer waits for the ones before
// it, which are busy copying a line at most.
void RingWriter::Publish(uint64_t from, uint64_t to) {
    auto committed = Word<uint64_t>(base_, kCommittedOffset);
    for (int looks = 0; committed.load(std::memory_order_acquire) != from; ++looks) {
        if (looks < kLooksBeforeYield) {
            platform::RelaxProcessor();
        } else {
            sched_yield();
        }
    }
    // A full barrier, which the look at the reader's sleeping mark after it needs anyway.
    committed.exchange(to, std::memory_order_seq_cst);
}

// Only a reader that found the ring empty needs the system call; one that is busy comes back
// to the ring by itself.
void RingWriter::WakeReader() {
    auto sleeping = Word<uint32_t>(base_, kReaderSleepingOffset);
    if (sleeping.load(std::memory_order_seq_cst) == 0 || sleeping.exchange(0) == 0) return;
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool RingWriter::WaitForRoom(size_t lineBytes, size_t limit, size_t wakeAt,
                             std::chrono::steady_clock::time_point deadline) {
    auto signal = Word<uint32_t>(base_, kSpaceSignalOffset);
    auto wake = Word<uint32_t>(base_, kWakeAtOffset);
    for (;;) {
        const uint32_t seen = signal.load(std::memory_order_acquire);
        // Of several waiters the one that would go on soonest decides when all are woken.
        uint32_t asked = wake.load();
        while (asked < wakeAt && !wake.compare_exchange_weak(asked, uint32_t(wakeAt))) {
        }
        if (HasRoom(Word<uint64_t>(base_, kHeadOffset).load(), lineBytes, limit)) return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        FutexWait(base_ + kSpaceSignalOffset, seen, left);
    }
}

void RingWriter::CountLost() {
    Word<uint64_t>(base_, kLostOffset).fetch_add(1, std::memory_order_relaxed);
}

int32_t RingWriter::UtcOffset() const {
    return Word<int32_t>(base_, kUtcOffsetOffset).load(std::memory_order_relaxed);
}

RingReader::RingReader(uint8_t* base, size_t dataBytes)
    : base_(base),
      data_(reinterpret_cast<const char*>(base + kHeaderBytes)),
      dataBytes_(dataBytes) {}

RingReader::Next RingReader::Available(const char** bytes, size_t* size) const {
    const uint64_t committed =
        Word<uint64_t>(base_, kCommittedOffset).load(std::memory_order_acquire);
    const uint64_t waiting = committed - tail_;
    if (waiting > dataBytes_) return Next::Corrupt;
    if (waiting == 0) return Next::Empty;
    const size_t offset = size_t(tail_ & (dataBytes_ - 1));
    *bytes = data_ + offset;
    *size = std::min<size_t>(size_t(waiting), dataBytes_ - offset);
    return Next::Bytes;
}

void RingReader::Consume(size_t bytes) {
    tail_ += bytes;
}

bool RingReader::SkipToLapEnd() {
    const uint64_t end = tail_ + dataBytes_ - size_t(tail_ & (dataBytes_ - 1));
    const uint64_t committed =
        Word<uint64_t>(base_, kCommittedOffset).load(std::memory_order_acquire);
    if (committed - tail_ < end - tail_) return false;
    tail_ = end;
    return true;
}

void RingReader::Publish() {
    if (tail_ == published_) return;
    published_ = tail_;
    // Sequentially consistent, as the writers' look at the tail after they ask to be woken.
    Word<uint64_t>(base_, kTailOffset).store(tail_, std::memory_order_seq_cst);
    // Writers are woken in batches, once the ring has drained to the level they asked for;
    // the head is the writers' word and only decides when to wake them.
    auto wake = Word<uint32_t>(base_, kWakeAtOffset);
    const uint32_t wakeAt = wake.load(std::memory_order_seq_cst);
    if (wakeAt == 0) return;
    const uint64_t waiting =
        Word<uint64_t>(base_, kHeadOffset).load(std::memory_order_relaxed) - tail_;
    if (waiting > wakeAt || wake.exchange(0) == 0) return;
    Word<uint32_t>(base_, kSpaceSignalOffset).fetch_add(1, std::memory_order_release);
    FutexWakeAll(base_ + kSpaceSignalOffset);
}

bool RingReader::SleepIfEmpty() {
    // Sequentially consistent, as the writers' publishing and their look at this mark after it:
    // either the reader sees the new line or the writer sees the mark.
    Word<uint32_t>(base_, kReaderSleepingOffset).store(1, std::memory_order_seq_cst);
    return Word<uint64_t>(base_, kCommittedOffset).load(std::memory_order_seq_cst) == tail_;
}

uint64_t RingReader::TakeLost() {
    const uint64_t lost = Word<uint64_t>(base_, kLostOffset).load(std::memory_order_relaxed);
    const uint64_t fresh = lost - lostSeen_;
    lostSeen_ = lost;
    return fresh;
}

void RingReader::SetUtcOffset(int32_t seconds) {
    auto offset = Word<int32_t>(base_, kUtcOffsetOffset);
    if (offset.load(std::memory_order_relaxed) != seconds)
        offset.store(seconds, std::memory_order_relaxed);
}

}  // namespace nxb::ring
