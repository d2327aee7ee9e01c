#include "core/ring_pump.h"

#include <unistd.h>

#include <algorithm>

namespace nxb {
namespace {

// What one ring gives in a turn before the next ring's turn comes, so that flooding modules
// share the halves.
constexpr size_t kRingTurnBytes = 16384;
// What one drain moves at most before the loop looks at its sockets again: without a monitor the
// queue takes every line, and modules that trace faster than the core moves their lines would
// otherwise keep it draining for good, deaf to the monitor that comes to take them.
constexpr size_t kDrainBytes = size_t(1) << 20;
constexpr long kMaxGoneRings = 16;

}  // namespace

RingPump::RingPump(HalfWriter& halves, LocalClock& clock, EventPoll& poll, ConnectionCloser& closer,
                   LineTap* tap)
    : halves_(halves), clock_(clock), poll_(poll), closer_(closer), tap_(tap) {}

bool RingPump::Attach(uint64_t connection, int mapping, int wake, const std::string& name) {
    const bool attached = std::any_of(rings_.begin(), rings_.end(), [connection](const Entry& e) {
        return e.connection == connection;
    });
    if (attached) {
        close(mapping);
        close(wake);
        return false;
    }
    std::string error;
    std::unique_ptr<ModuleRing> ring = ModuleRing::Attach(mapping, wake, name, &error, tap_);
    if (!ring) return false;
    // Edge-triggered: the core never reads the event, whose file the module may have made
    // blocking; every signal of the module is an edge.
    if (!poll_.Add(ring->Wake(), connection | kRingTokenBit, EPOLLIN | EPOLLET)) return false;
    rings_.push_back({connection, std::move(ring)});
    return true;
}

// The lines a module finished before it went are still delivered, in their turn. Beyond a few
// such rings the oldest gives its lines to the queue at once, so that modules that come and go
// cannot pin the core's memory.
void RingPump::Leave(uint64_t connection) {
    auto it = std::find_if(rings_.begin(), rings_.end(),
                           [connection](const Entry& e) { return e.connection == connection; });
    if (it == rings_.end()) return;
    poll_.Remove(it->ring->Wake());
    it->connection = 0;
    it->ring->Leave();
    if (std::count_if(rings_.begin(), rings_.end(),
                      [](const Entry& e) { return e.connection == 0; }) > kMaxGoneRings)
        LetOldestGoneRingGo();
}

void RingPump::LetOldestGoneRingGo() {
    auto oldest = std::find_if(rings_.begin(), rings_.end(),
                               [](const Entry& e) { return e.connection == 0; });
    // As much as the ring holds: a process that still writes it after it left cannot keep the
    // core here.
    oldest->ring->Drain(halves_, ring::kFileBytes, [](size_t) { return true; });
    rings_.erase(oldest);
}

// A take is answered first and the next block filled after, while the monitor reads the block
// it took: the fill would otherwise add to every hand-over's round trip. When lines wait that
// the full half left behind, the monitor is told of the block before the fill, so that it finds
// its event set when it is done and need not sleep for it, which would cost each side a wake-up
// a block. It cannot take the block before the fill is over: no request is read meanwhile.
void RingPump::FillNextBlock() {
    if (blocked_) halves_.SignalComingText();
    Drain();
    halves_.AnnounceText(moved_);
}

// Lines go straight into the writing half while a monitor takes blocks; what does not fit waits
// in the rings, whose writers wait in turn, so that a flood runs at the monitor's pace. Without a
// monitor the queue keeps the newest in either mode: no monitor's pace is there to wait for.
bool RingPump::Accepts(size_t size) const {
    return !halves_.Attached() || halves_.Fits(size);
}

// Turns round the rings, a share from each, until every ring is empty, the halves are full or
// kDrainBytes have moved. A ring whose module has gone is let go once it is empty; one that
// breaks its format ends its module.
void RingPump::Drain() {
    moved_ = false;
    haveMore_ = false;
    blocked_ = false;
    if (rings_.empty()) return;
    const auto accepts = [this](size_t size) { return Accepts(size); };
    clock_.Now();
    const size_t n = rings_.size();
    for (Entry& entry : rings_) entry.ring->SetUtcOffset(clock_.UtcOffset());
    std::vector<bool> finished(n, false);
    const uint64_t takenBefore = BytesTaken();
    bool more = true;
    while (more && BytesTaken() - takenBefore < kDrainBytes) {
        more = false;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (firstRing_ + i) % n;
            if (finished[at]) continue;
            Entry& entry = rings_[at];
            const auto drained = entry.ring->Drain(halves_, kRingTurnBytes, accepts);
            more = more || drained == ModuleRing::Drained::Budget;
            blocked_ = blocked_ || drained == ModuleRing::Drained::Blocked;
            entry.idle = drained == ModuleRing::Drained::Empty;
            if (drained == ModuleRing::Drained::Corrupt) {
                finished[at] = true;
                if (entry.connection != 0) closer_.CloseLater(entry.connection);
            }
            if (drained == ModuleRing::Drained::Empty && entry.connection == 0) finished[at] = true;
        }
    }
    moved_ = BytesTaken() != takenBefore;
    haveMore_ = more;
    DropGoneRings(finished);
}

// The next pass starts with the next ring only when this one took lines: passes that find the
// half full would otherwise turn the order past some rings again and again.
void RingPump::DropGoneRings(const std::vector<bool>& finished) {
    for (size_t i = finished.size(); i-- > 0;)
        if (finished[i] && rings_[i].connection == 0) rings_.erase(rings_.begin() + long(i));
    if (rings_.empty()) {
        firstRing_ = 0;
    } else if (moved_) {
        firstRing_ = (firstRing_ + 1) % rings_.size();
    }
}

uint64_t RingPump::BytesTaken() const {
    uint64_t taken = 0;
    for (const Entry& entry : rings_) taken += entry.ring->BytesTaken();
    return taken;
}

bool RingPump::IdleRingHasLines() const {
    return std::any_of(rings_.begin(), rings_.end(),
                       [](const Entry& e) { return e.idle && e.ring->HasLines(); });
}

// Rings that are full wait for the monitor's next take, which wakes the core in any case. The
// core sleeps only when every idle ring is still empty after it asked to be woken: a line
// published before the ask is seen here, one after it wakes the core.
bool RingPump::Asleep() {
    for (Entry& e : rings_)
        if (e.idle) e.ring->AskToBeWoken();
    if (!rings_.empty() && ring::ReaderCanFence() && !ring::FenceWriters()) return false;
    return std::all_of(rings_.begin(), rings_.end(),
                       [](Entry& e) { return !e.idle || !e.ring->LinesWait(); });
}

}  // namespace nxb
