#include "core/half_writer.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "protocol/trace_text.h"

namespace nxb {
namespace {

constexpr size_t kChunkBytes = 65536;
// Enough spare chunks for a few blocks: a flood then costs no allocation per chunk.
constexpr size_t kMaxSpareChunks = 8;

// Writes prefix, text and the line's NUL at p; line ends in the copied text become blanks.
void CopyLine(char* p, std::string_view prefix, std::string_view text) {
    if (!prefix.empty()) std::memcpy(p, prefix.data(), prefix.size());
    CopyAsOneLine(p + prefix.size(), text);
    p[prefix.size() + text.size()] = '\0';
}

}  // namespace

HalfWriter::HalfWriter(size_t queueLimit, std::function<std::string_view()> now)
    : queueLimit_(queueLimit), now_(std::move(now)) {}

HalfWriter::~HalfWriter() {
    Detach();
}

void HalfWriter::Attach(std::unique_ptr<platform::SharedMemory> buffer, int ready) {
    Detach();
    buffer_ = std::move(buffer);
    ready_ = std::make_unique<MonitorEvent>(ready);
    buffer_->Data()[kHalfBytes] = '\0';
    writingHalf_ = 0;
    StartBlock();
    DrainQueue();
}

void HalfWriter::Detach() {
    buffer_.reset();
    ready_.reset();
}

char* HalfWriter::Half() const {
    return reinterpret_cast<char*>(buffer_->Data()) + size_t(writingHalf_) * kHalfBytes;
}

// Bytes free for lines, keeping one for the empty line that ends the block.
size_t HalfWriter::Room() const {
    return kHalfBytes - 1 - fill_;
}

void HalfWriter::AddLine(std::string_view prefix, std::string_view text) {
    const size_t size = prefix.size() + text.size() + 1;
    if (size > kHalfBytes - 1) return;  // callers fit lines to a half; never write past it
    if (Attached() && queue_.empty() && size <= Room()) {
        WriteLine(prefix, text);
    } else {
        Enqueue(prefix, text);
    }
}

void HalfWriter::WriteLine(std::string_view prefix, std::string_view text) {
    CopyLine(Half() + fill_, prefix, text);
    fill_ += prefix.size() + text.size() + 1;
    Half()[fill_] = '\0';
}

void HalfWriter::Enqueue(std::string_view prefix, std::string_view text) {
    const size_t size = prefix.size() + text.size() + 1;
    // With a monitor the queue keeps the older lines, which it hands over first; without one it
    // keeps the newest.
    while (!Attached() && !queue_.empty() && queuedBytes_ + size > queueLimit_) DropOldestLine();
    if (queuedBytes_ + size > queueLimit_) {
        ++pendingLost_;
        ++totalLost_;
        return;
    }
    if (queue_.empty() || queue_.back().bytes.size() + size > queue_.back().bytes.capacity()) {
        queue_.emplace_back();
        if (!spareChunks_.empty() && size <= kChunkBytes) {
            queue_.back().bytes.swap(spareChunks_.back());
            spareChunks_.pop_back();
        }
        queue_.back().bytes.reserve(size > kChunkBytes ? size : kChunkBytes);
    }
    std::vector<char>& bytes = queue_.back().bytes;
    const size_t at = bytes.size();
    bytes.resize(at + size);
    CopyLine(bytes.data() + at, prefix, text);
    queuedBytes_ += size;
}

// The copy may have run over the block's closing NUL: it is written again in every case.
void HalfWriter::Written(size_t bytes) {
    fill_ += bytes;
    Half()[fill_] = '\0';
}

void HalfWriter::CountLost(uint64_t lines) {
    pendingLost_ += lines;
    totalLost_ += lines;
}

void HalfWriter::WriteLossLineNow() {
    if (Attached() && fill_ == 0 && queue_.empty() && pendingLost_ != 0) StartBlock();
}

void HalfWriter::DropOldestLine() {
    Chunk& chunk = queue_.front();
    const char* start = chunk.bytes.data() + chunk.read;
    const size_t n = std::strlen(start) + 1;
    chunk.read += n;
    queuedBytes_ -= n;
    ++pendingLost_;
    ++totalLost_;
    if (chunk.read == chunk.bytes.size()) queue_.pop_front();
}

void HalfWriter::DrainQueue() {
    while (!queue_.empty()) {
        Chunk& chunk = queue_.front();
        const char* start = chunk.bytes.data() + chunk.read;
        size_t n = chunk.bytes.size() - chunk.read;
        if (n > Room()) {
            // Whole lines only: up to the last line end that still fits.
            const void* end = memrchr(start, '\0', Room());
            if (end == nullptr) return;
            n = size_t(static_cast<const char*>(end) - start) + 1;
        }
        std::memcpy(Half() + fill_, start, n);
        fill_ += n;
        Half()[fill_] = '\0';
        chunk.read += n;
        queuedBytes_ -= n;
        if (chunk.read < chunk.bytes.size()) return;
        if (spareChunks_.size() < kMaxSpareChunks && chunk.bytes.capacity() == kChunkBytes) {
            chunk.bytes.clear();
            spareChunks_.push_back(std::move(chunk.bytes));
        }
        queue_.pop_front();
    }
}

void HalfWriter::TakeHalf() {
    if (!Attached()) return;
    ++halvesTaken_;
    writingHalf_ ^= 1;
    StartBlock();
    DrainQueue();
}

void HalfWriter::StartBlock() {
    fill_ = 0;
    Half()[0] = '\0';
    signalled_ = false;
    unsignalledSince_.reset();
    WriteLostLine();
}

void HalfWriter::WriteLostLine() {
    if (pendingLost_ == 0) return;
    std::string text(now_());
    text += ' ';
    text += std::to_string(pendingLost_);
    text += " trace lines lost";
    pendingLost_ = 0;
    WriteLine(std::string(kCoreLineName) + ' ', text);
}

// Losses counted into a block that is still empty are told now: no line may come after them to
// start the block, and the monitor would not hear of them while the core stays idle.
void HalfWriter::SignalText() {
    if (Attached() && fill_ == 0) WriteLostLine();
    if (fill_ != 0) SignalComingText();
}

void HalfWriter::SignalComingText() {
    if (!Attached() || signalled_) return;
    signalled_ = true;
    ready_->Signal();
}

void HalfWriter::AnnounceText(bool moreComing) {
    if (!Attached() || signalled_ || fill_ == 0) return;
    if (!moreComing || fill_ >= kAnnounceBytes) return SignalText();
    const auto now = std::chrono::steady_clock::now();
    if (!unsignalledSince_) unsignalledSince_ = now;
    if (now - *unsignalledSince_ >= kAnnounceDelay) SignalText();
}

}  // namespace nxb
