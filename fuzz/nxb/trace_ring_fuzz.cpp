// A module's trace ring as the core drains it, with any bytes in it: the first 24 input bytes
// are the published mark, the writers' head and their loss count, the rest the start of the data
// area. However the ring lies, the core reads inside it and hands the monitor valid blocks whose
// lines are the module's own or the core's loss line.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/module_ring.h"
#include "core/trace_delivery.h"
#include "nxb_fuzz.h"
#include "platform/shared_memory.h"
#include "protocol/trace_ring.h"
#include "protocol/trace_text.h"
#include "wire/nxb_wire.h"

using namespace nxb;
using namespace nxb::fuzzing;

namespace {

constexpr size_t kCommittedOffset = 128;
constexpr size_t kHeadOffset = 64;
constexpr size_t kLostOffset = 80;
constexpr size_t kMaxData = 3 * kHalfBytes;

// The ring's mapping is made once; each input rewrites the bytes it uses.
platform::SharedMemory& Ring() {
    static auto memory = platform::SharedMemory::Create(ring::kFileBytes);
    return *memory;
}

void Fill(const uint8_t* data, size_t size) {
    uint8_t* base = Ring().Data();
    ring::InitRing(base, 0);
    std::memset(base + ring::kHeaderBytes, 0, kMaxData);
    const size_t words[3] = {kCommittedOffset, kHeadOffset, kLostOffset};
    for (size_t i = 0; i < 3; ++i) std::memcpy(base + words[i], data + 8 * i, 8);
    std::memcpy(base + ring::kHeaderBytes, data + 24, std::min(size - 24, kMaxData));
}

// Every line of the block is the module's or the core's, and the block ends inside its half.
void CheckBlock(const char* half) {
    const void* end = std::memchr(half, '\0', kHalfBytes);
    Require(end != nullptr, "a block ends inside its half");
    for (const char* p = half; *p != '\0'; p += std::strlen(p) + 1) {
        Require(p < half + kHalfBytes, "lines lie inside the half");
        const std::string_view line(p);
        Require(line.starts_with("fz ") || line.starts_with("NXB "),
                "a line is the module's or the core's");
        Require(line.find_first_of("\r\n") == std::string_view::npos, "a line holds no line end");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    Fill(data, size);
    std::string error;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto reader = ModuleRing::Attach(dup(Ring().Descriptor()), wake, "fz", &error);
    Require(reader != nullptr, "the core maps a ring of the right size");
    auto buffer = platform::SharedMemory::Create(wire::kTraceBufferBytes);
    const char* halves = reinterpret_cast<const char*>(buffer->Data());
    TraceDelivery delivery(TraceDelivery::kDefaultQueueBytes, [] { return "00:00:00,000"; });
    delivery.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const auto accepts = [&](size_t bytes) { return delivery.Fits(bytes); };
    for (int half = 0, turns = 0; turns < 8; ++turns, half ^= 1) {
        const ModuleRing::Drained drained = reader->Drain(delivery, SIZE_MAX, accepts);
        delivery.TakeHalf();
        CheckBlock(halves + half * kHalfBytes);
        if (drained != ModuleRing::Drained::Blocked) break;
    }
    return 0;
}
