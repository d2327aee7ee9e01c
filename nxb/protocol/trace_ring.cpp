#include "protocol/trace_ring.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace nxb::ring {
namespace {

// Header words. The reader's words and the writers' words lie on separate cache lines, so the
// two sides do not take the line from each other on every line traced.
constexpr size_t kTailOffset = 0;             // u64, reader: bytes consumed
constexpr size_t kSpaceSignalOffset = 8;      // u32, reader: bumped when waiting writers may go on
constexpr size_t kWritersWaitingOffset = 12;  // u32, writers: one of them waits for space
constexpr size_t kHeadOffset = 64;            // u64, writers: bytes reserved
constexpr size_t kReaderSleepingOffset = 72;  // u32, reader: it found the ring empty
constexpr size_t kLostOffset = 80;            // u64, writers: lines the full ring dropped

template <class T>
std::atomic_ref<T> Word(uint8_t* base, size_t offset) {
    return std::atomic_ref<T>(*reinterpret_cast<T*>(base + offset));
}

// The stamp of a record at this position of the byte stream; never 0, which a fresh ring holds.
uint64_t StampOf(uint64_t position) {
    return position + 1;
}

void WriteRecordHeader(uint8_t* record, uint64_t position, size_t length, RecordKind kind) {
    const uint32_t words[2] = {uint32_t(length), uint32_t(kind)};
    std::memcpy(record + 8, words, sizeof words);
    Word<uint64_t>(record, 0).store(StampOf(position), std::memory_order_release);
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

void InitRing(uint8_t* base) {
    std::memset(base, 0, kHeaderBytes);
    Word<uint32_t>(base, kReaderSleepingOffset).store(1);
}

RingWriter::RingWriter(uint8_t* base, size_t dataBytes, int wake)
    : base_(base), data_(base + kHeaderBytes), mask_(dataBytes - 1), wake_(wake) {}

// The padding a record of need bytes takes before it when written at head, so that it does not
// wrap.
size_t RingWriter::PaddingAt(uint64_t head, size_t need) const {
    const size_t space = mask_ + 1 - (head & mask_);
    return space < need ? space : 0;
}

bool RingWriter::HasRoom(uint64_t head, size_t need) const {
    const uint64_t tail = Word<uint64_t>(base_, kTailOffset).load(std::memory_order_seq_cst);
    return head + PaddingAt(head, need) + need - tail <= mask_ + 1;
}

bool RingWriter::TryWrite(std::string_view line) {
    const size_t need = RecordBytes(line.size());
    auto head = Word<uint64_t>(base_, kHeadOffset);
    uint64_t at = head.load(std::memory_order_relaxed);
    do {
        if (!HasRoom(at, need)) return false;
    } while (!head.compare_exchange_weak(at, at + PaddingAt(at, need) + need,
                                         std::memory_order_acq_rel, std::memory_order_relaxed));
    const size_t pad = PaddingAt(at, need);
    if (pad > 0) WriteRecordHeader(data_ + (at & mask_), at, pad, RecordKind::Padding);
    const uint64_t position = at + pad;
    uint8_t* record = data_ + (position & mask_);
    std::memcpy(record + kRecordHeaderBytes, line.data(), line.size());
    WriteRecordHeader(record, position, line.size(), RecordKind::Line);
    WakeReader();
    return true;
}

// Only a reader that found the ring empty needs the system call; one that is busy comes back
// to the ring by itself.
void RingWriter::WakeReader() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    auto sleeping = Word<uint32_t>(base_, kReaderSleepingOffset);
    if (sleeping.load(std::memory_order_relaxed) == 0 || sleeping.exchange(0) == 0) return;
    const uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool RingWriter::WaitForRoom(size_t textBytes, std::chrono::steady_clock::time_point deadline) {
    const size_t need = RecordBytes(textBytes);
    auto signal = Word<uint32_t>(base_, kSpaceSignalOffset);
    for (;;) {
        const uint32_t seen = signal.load(std::memory_order_acquire);
        Word<uint32_t>(base_, kWritersWaitingOffset).store(1, std::memory_order_seq_cst);
        if (HasRoom(Word<uint64_t>(base_, kHeadOffset).load(), need)) return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        FutexWait(base_ + kSpaceSignalOffset, seen, left);
    }
}

void RingWriter::CountLost() {
    Word<uint64_t>(base_, kLostOffset).fetch_add(1, std::memory_order_relaxed);
}

bool RingWriter::Drained() const {
    return Word<uint64_t>(base_, kTailOffset).load(std::memory_order_acquire) ==
           Word<uint64_t>(base_, kHeadOffset).load(std::memory_order_acquire);
}

RingReader::RingReader(uint8_t* base, size_t dataBytes, size_t maxTextBytes)
    : base_(base), data_(base + kHeaderBytes), dataBytes_(dataBytes), maxTextBytes_(maxTextBytes) {}

RingReader::Next RingReader::Peek(std::string_view* text) {
    for (;;) {
        const size_t offset = size_t(tail_ & (dataBytes_ - 1));
        uint8_t* record = data_ + offset;
        if (Word<uint64_t>(record, 0).load(std::memory_order_acquire) != StampOf(tail_))
            return Next::Empty;
        uint32_t words[2];
        std::memcpy(words, record + 8, sizeof words);
        const size_t space = dataBytes_ - offset;
        // Padding only ever fills the end of the data area after a record that did not fit.
        if (words[1] == uint32_t(RecordKind::Padding) && offset != 0 && words[0] == space) {
            tail_ += space;
            continue;
        }
        if (words[1] != uint32_t(RecordKind::Line) || words[0] > maxTextBytes_ ||
            RecordBytes(words[0]) > space)
            return Next::Corrupt;
        pendingBytes_ = RecordBytes(words[0]);
        *text = {reinterpret_cast<const char*>(record + kRecordHeaderBytes), words[0]};
        return Next::Line;
    }
}

void RingReader::Consume() {
    tail_ += pendingBytes_;
    pendingBytes_ = 0;
}

void RingReader::Publish() {
    if (tail_ == published_) return;
    published_ = tail_;
    Word<uint64_t>(base_, kTailOffset).store(tail_, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    auto waiting = Word<uint32_t>(base_, kWritersWaitingOffset);
    if (waiting.load(std::memory_order_relaxed) == 0) return;
    waiting.store(0, std::memory_order_relaxed);
    Word<uint32_t>(base_, kSpaceSignalOffset).fetch_add(1, std::memory_order_release);
    FutexWakeAll(base_ + kSpaceSignalOffset);
}

bool RingReader::SleepIfEmpty() {
    Word<uint32_t>(base_, kReaderSleepingOffset).store(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    uint8_t* record = data_ + (tail_ & (dataBytes_ - 1));
    return Word<uint64_t>(record, 0).load(std::memory_order_acquire) != StampOf(tail_);
}

uint64_t RingReader::TakeLost() {
    const uint64_t lost = Word<uint64_t>(base_, kLostOffset).load(std::memory_order_relaxed);
    const uint64_t fresh = lost - lostSeen_;
    lostSeen_ = lost;
    return fresh;
}

}  // namespace nxb::ring
