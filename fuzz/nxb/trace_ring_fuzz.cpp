// A module's trace ring as the core drains it while the module lies. The input is a script of
// steps, each an operation byte and its arguments:
//   set word     a lane, one of its words (committed, written, head, lost, tail), 8 bytes
//   move word    the same word moved by a signed 16-bit step, so that a mark or the loss count
//                can go back or on by a plausible amount
//   poke header  any 8-byte word of the header page, the reader's own words included
//   write bytes  a lane, an offset in its data area, a length and that many bytes
//   write line   a lane and a text the module's own writer publishes as a line
//   drain        how the delivery takes lines, a budget, whether the monitor takes the half,
//                whether the core looks at the written marks afterwards and whether it asks to
//                be woken
//   leave        the module goes
// Whatever the module does, the core reads inside the ring's mapping (which has no access on
// either side), and both halves of the monitor's buffer always hold valid blocks whose lines are
// whole lines of the module or the core's loss line. Once a drain calls the ring corrupt, the
// core lets it go, and so does the script.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/shared_memory.h"
#include "core/half_writer.h"
#include "core/module_ring.h"
#include "nxb_fuzz.h"
#include "protocol/trace_ring.h"
#include "wire/nxb_wire.h"

using namespace nxb;
using namespace nxb::fuzzing;

namespace {

constexpr size_t kPage = 4096;
constexpr std::array<size_t, 5> kLaneWords = {ring::kCommittedWord, ring::kWrittenWord,
                                              ring::kHeadWord, ring::kLostWord, ring::kTailWord};

// The ring's mapping is made once; each input starts it afresh.
platform::SharedMemory& Ring() {
    static auto memory = platform::SharedMemory::Create(ring::kFileBytes);
    return *memory;
}

// The input, read front to back; zeros once it ends.
class Script {
  public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ == size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t Word(size_t bytes) {
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i) value |= uint64_t(Byte()) << (8 * i);
        return value;
    }
    std::string_view Text(size_t bytes) {
        const size_t n = std::min(bytes, size_ - at_);
        const std::string_view text(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return text;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// An empty place in the address space exactly the ring's size, with a page without access on
// either side, and the check that the core's mapping went there: a read past either end of the
// mapping then faults instead of reading a neighbour's memory unseen.
class GuardedPlace {
  public:
    GuardedPlace() {
        const size_t bytes = ring::kFileBytes + 2 * kPage;
        void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Require(p != MAP_FAILED, "the address space has room for the ring");
        start_ = static_cast<uint8_t*>(p);
        munmap(start_ + kPage, ring::kFileBytes);
    }
    ~GuardedPlace() {
        munmap(start_, kPage);
        munmap(start_ + kPage + ring::kFileBytes, kPage);
    }
    GuardedPlace(const GuardedPlace&) = delete;
    GuardedPlace& operator=(const GuardedPlace&) = delete;

    // The kernel hands out the highest gap that fits, which is this one.
    void RequireMappingInside() const {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/map_files/%lx-%lx",
                      reinterpret_cast<unsigned long>(start_ + kPage),
                      reinterpret_cast<unsigned long>(start_ + kPage + ring::kFileBytes));
        char target[256];
        Require(readlink(path, target, sizeof target) > 0,
                "the core's mapping of the ring lies between the guard pages");
    }

  private:
    uint8_t* start_ = nullptr;
};

// Every line of the block is the module's or the core's, and the block ends inside its half.
void CheckBlock(const char* half) {
    const void* end = std::memchr(half, '\0', wire::kHalfBytes);
    Require(end != nullptr, "a block ends inside its half");
    for (const char* p = half; *p != '\0'; p += std::strlen(p) + 1) {
        const std::string_view line(p);
        Require(line.starts_with("fz ") || line.starts_with("NXB "),
                "a line is the module's or the core's");
        Require(line.find_first_of("\r\n") == std::string_view::npos, "a line holds no line end");
    }
}

// The core's side: the ring it maps and the monitor's buffer it fills.
class Core {
  public:
    Core() : delivery_(HalfWriter::kDefaultQueueBytes, [] { return "00:00:00,000"; }) {
        auto buffer = platform::SharedMemory::Create(wire::kTraceBufferBytes);
        halves_ = reinterpret_cast<const char*>(buffer->Data());
        delivery_.Attach(std::move(buffer), eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::string error;
        // Made just before the ring is mapped, so that nothing else takes its place.
        place_ = std::make_unique<GuardedPlace>();
        ring_ =
            ModuleRing::Attach(fcntl(Ring().Descriptor(), F_DUPFD_CLOEXEC, 0), wake, "fz", &error);
        Require(ring_ != nullptr, "the core maps a ring of the right size");
        place_->RequireMappingInside();
    }

    // One drain as the script asks; false once the ring is corrupt.
    bool Drain(Script& script) {
        const uint8_t how = script.Byte();
        const size_t budget = (how & 0x10) != 0 ? SIZE_MAX : (script.Word(2) + 1) * 16;
        const ModuleRing::Drained drained = ring_->Drain(delivery_, budget, Accepts(how & 3));
        if ((how & 4) != 0) delivery_.TakeHalf();
        CheckBlock(halves_);
        CheckBlock(halves_ + wire::kHalfBytes);
        if (drained == ModuleRing::Drained::Corrupt) return false;
        if ((how & 8) != 0) ring_->LinesWait();
        if ((how & 0x20) != 0) ring_->AskToBeWoken();
        return true;
    }
    // The monitor takes halves until the ring is empty or corrupt, as the core drains it over
    // time.
    void DrainToTheEnd() {
        for (int turns = 0; turns < 8; ++turns) {
            const ModuleRing::Drained drained = ring_->Drain(delivery_, SIZE_MAX, Accepts(0));
            delivery_.TakeHalf();
            CheckBlock(halves_);
            CheckBlock(halves_ + wire::kHalfBytes);
            if (drained == ModuleRing::Drained::Corrupt) return;
            if (drained == ModuleRing::Drained::Empty && !ring_->LinesWait()) return;
        }
    }
    void Leave() { ring_->Leave(); }

  private:
    // As while a monitor takes blocks, as for a ring whose module has gone, or a full queue.
    ModuleRing::Accepts Accepts(int mode) {
        if (mode == 0) return [this](size_t bytes) { return delivery_.Fits(bytes); };
        return [mode](size_t) { return mode == 1; };
    }

    HalfWriter delivery_;
    const char* halves_ = nullptr;
    std::unique_ptr<GuardedPlace> place_;  // outlives the ring's mapping
    std::unique_ptr<ModuleRing> ring_;
};

// The module's side: its writers, and the lies it tells in the ring's memory.
class Module {
  public:
    // The ring starts zeroed, as a fresh mapping does: its pages are given back rather than
    // cleared, which costs only for those an input wrote.
    Module() : base_(Ring().Data()), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        Require(fallocate(Ring().Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                          off_t(ring::kFileBytes)) == 0,
                "the ring's pages can be given back");
        ring::InitRing(base_, 0);
    }
    ~Module() { close(wake_); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void SetWord(Script& script) {
        const size_t at = WordOffset(script);
        const uint64_t value = script.Word(8);
        std::memcpy(base_ + at, &value, 8);
    }
    void MoveWord(Script& script) {
        const size_t at = WordOffset(script);
        uint64_t value = 0;
        std::memcpy(&value, base_ + at, 8);
        value += uint64_t(int64_t(int16_t(script.Word(2))));
        std::memcpy(base_ + at, &value, 8);
    }
    void PokeHeader(Script& script) {
        const size_t at = script.Word(2) % (ring::kHeaderBytes / 8) * 8;
        const uint64_t value = script.Word(8);
        std::memcpy(base_ + at, &value, 8);
    }
    void WriteBytes(Script& script) {
        const size_t lane = script.Byte() % ring::kLanes;
        const size_t offset = script.Word(4) % ring::LaneBytes(lane);
        const size_t length = std::min<size_t>(script.Byte(), ring::LaneBytes(lane) - offset);
        const std::string_view bytes = script.Text(length);
        std::memcpy(base_ + ring::LaneDataOffset(lane) + offset, bytes.data(), bytes.size());
    }
    void WriteLine(Script& script) {
        const size_t lane = script.Byte() % ring::kLanes;
        const std::string_view text = script.Text(script.Byte());
        if (lane == ring::kSharedLane && !SharedLaneInOrder()) return;
        if (!writers_[lane])
            writers_[lane] = std::make_unique<ring::LaneWriter>(base_, lane, wake_, false);
        writers_[lane]->TryWrite("fz ", text, ring::LaneBytes(lane));
    }

  private:
    // A writer of the shared lane publishes once the writers before it have, that is once the
    // committed mark reaches where it reserved: after a lie in either word it would wait for
    // ever, so the script's module then writes only bytes there.
    bool SharedLaneInOrder() const {
        uint64_t committed = 0;
        uint64_t head = 0;
        std::memcpy(&committed,
                    base_ + ring::LaneWordOffset(ring::kSharedLane, ring::kCommittedWord), 8);
        std::memcpy(&head, base_ + ring::LaneWordOffset(ring::kSharedLane, ring::kHeadWord), 8);
        return committed == head;
    }
    size_t WordOffset(Script& script) {
        const size_t lane = script.Byte() % ring::kLanes;
        return ring::LaneWordOffset(lane, kLaneWords[script.Byte() % kLaneWords.size()]);
    }
    uint8_t* base_;
    int wake_;
    std::array<std::unique_ptr<ring::LaneWriter>, ring::kLanes> writers_;
};

enum Operation : uint8_t {
    kSetWord,
    kMoveWord,
    kPokeHeader,
    kWriteBytes,
    kWriteLine,
    kDrain,
    kLeave,
    kOperations
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script script(data, size);
    Module module;
    Core core;
    while (!script.Done()) {
        switch (script.Byte() % kOperations) {
            case kSetWord:
                module.SetWord(script);
                break;
            case kMoveWord:
                module.MoveWord(script);
                break;
            case kPokeHeader:
                module.PokeHeader(script);
                break;
            case kWriteBytes:
                module.WriteBytes(script);
                break;
            case kWriteLine:
                module.WriteLine(script);
                break;
            case kDrain:
                if (!core.Drain(script)) return 0;
                break;
            case kLeave:
                core.Leave();
                break;
        }
    }
    core.DrainToTheEnd();
    return 0;
}
