#include "core/module_ring.h"

#include <unistd.h>

#include "protocol/trace_text.h"

namespace nxb {

std::unique_ptr<ModuleRing> ModuleRing::Attach(int mapping, int wake, std::string name,
                                               std::string* error) {
    auto memory = platform::SharedMemory::Attach(mapping, ring::kFileBytes, error);
    if (!memory) {
        close(mapping);
        close(wake);
        return nullptr;
    }
    return std::unique_ptr<ModuleRing>(new ModuleRing(std::move(memory), wake, std::move(name)));
}

ModuleRing::ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name)
    : memory_(std::move(memory)),
      wake_(wake),
      name_(std::move(name)),
      reader_(memory_->Data(), ring::kDataBytes, MaxTextBytes(name_.size())) {}

ModuleRing::~ModuleRing() {
    close(wake_);
}

// The prefix is made again only when the time text changes, once a millisecond at most.
void ModuleRing::SetTime(std::string_view time) {
    const size_t at = name_.size() + 1;
    if (prefix_.size() == at + time.size() + 1 && prefix_.compare(at, time.size(), time) == 0)
        return;
    prefix_ = name_ + ' ' + std::string(time) + ' ';
}

ModuleRing::Drained ModuleRing::Drain(TraceDelivery& delivery, std::string_view time, size_t budget,
                                      const Accepts& accepts) {
    SetTime(time);
    if (const uint64_t lost = reader_.TakeLost(); lost > 0) delivery.CountLost(lost);
    size_t moved = 0;
    for (;;) {
        std::string_view text;
        const ring::RingReader::Next next = reader_.Peek(&text);
        if (next == ring::RingReader::Next::Corrupt) {
            reader_.Publish();
            return Drained::Corrupt;
        }
        if (next == ring::RingReader::Next::Empty) {
            reader_.Publish();
            if (reader_.SleepIfEmpty()) return Drained::Empty;
            continue;
        }
        const size_t size = prefix_.size() + text.size() + 1;
        if (moved >= budget || !accepts(size)) {
            reader_.Publish();
            return moved >= budget ? Drained::Budget : Drained::Blocked;
        }
        delivery.AddLine(prefix_, text);
        reader_.Consume();
        moved += size;
    }
}

}  // namespace nxb
