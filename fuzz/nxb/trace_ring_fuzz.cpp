// A module's trace ring as the core drains it, with any bytes in two of its lanes: the first input
// byte picks an own lane and (its top bit) whether that lane's mark is the committed or the
// written one, the next 32 bytes are the published mark and the loss count of that lane and of
// the shared lane, and the rest is split between the starts of their data areas. However
// the lanes lie, the core reads inside them and hands the monitor valid blocks whose lines are the
// module's own or the core's loss line.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/half_writer.h"
#include "core/module_ring.h"
#include "nxb_fuzz.h"
#include "platform/shared_memory.h"
#include "protocol/trace_ring.h"
#include "protocol/trace_text.h"
#include "wire/nxb_wire.h"

using namespace nxb;
using namespace nxb::fuzzing;

namespace {

constexpr size_t kHeaderInput = 33;
constexpr size_t kMaxData = 3 * kHalfBytes;

// The ring's mapping is made once; each input rewrites the bytes it uses.
platform::SharedMemory& Ring() {
    static auto memory = platform::SharedMemory::Create(ring::kFileBytes);
    return *memory;
}

// Two lanes' words and the starts of their data areas from the input.
void Fill(const uint8_t* data, size_t size) {
    uint8_t* base = Ring().Data();
    ring::InitRing(base, 0);
    const size_t lanes[2] = {data[0] % ring::kOwnLanes, ring::kSharedLane};
    const size_t marks[2] = {(data[0] & 0x80) != 0 ? ring::kWrittenWord : ring::kCommittedWord,
                             ring::kCommittedWord};
    const uint8_t* words = data + 1;
    const size_t share = (size - kHeaderInput) / 2;
    for (size_t i = 0; i < 2; ++i) {
        std::memcpy(base + ring::LaneWordOffset(lanes[i], marks[i]), words + 16 * i, 8);
        std::memcpy(base + ring::LaneWordOffset(lanes[i], ring::kLostWord), words + 16 * i + 8, 8);
        uint8_t* area = base + ring::LaneDataOffset(lanes[i]);
        std::memset(area, 0, kMaxData);
        std::memcpy(area, data + kHeaderInput + share * i, std::min(share, kMaxData));
    }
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
    if (size < kHeaderInput) return 0;
    Fill(data, size);
    std::string error;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto reader = ModuleRing::Attach(dup(Ring().Descriptor()), wake, "fz", &error);
    Require(reader != nullptr, "the core maps a ring of the right size");
    auto buffer = platform::SharedMemory::Create(wire::kTraceBufferBytes);
    const char* halves = reinterpret_cast<const char*>(buffer->Data());
    HalfWriter delivery(HalfWriter::kDefaultQueueBytes, [] { return "00:00:00,000"; });
    delivery.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const auto accepts = [&](size_t bytes) { return delivery.Fits(bytes); };
    for (int half = 0, turns = 0; turns < 8; ++turns, half ^= 1) {
        const ModuleRing::Drained drained = reader->Drain(delivery, SIZE_MAX, accepts);
        delivery.TakeHalf();
        CheckBlock(halves + half * kHalfBytes);
        // An empty ring is looked at to its written marks, as the core does before it sleeps.
        if (drained == ModuleRing::Drained::Empty && reader->LinesWait()) continue;
        if (drained != ModuleRing::Drained::Blocked) break;
    }
    return 0;
}
