#pragma once
// Drains the modules' trace rings into the monitor's halves (or the queue while no monitor takes
// blocks), a share from each ring in turn, so that flooding modules share the halves. It also
// decides when the core may sleep without missing a line: rings are asked to wake the core only
// then, which costs each module a system call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/event_poll.h"
#include "core/half_writer.h"
#include "core/local_clock.h"
#include "core/module_ring.h"
#include "core/port_interfaces.h"

namespace nxb {

class RingPump : public ModuleRings, public BlockFiller {
  public:
    // A ring's event in the poll carries its connection's id with this bit set.
    static constexpr uint64_t kRingTokenBit = uint64_t(1) << 63;

    // tap, when given, sees every line the rings give.
    RingPump(HalfWriter& halves, LocalClock& clock, EventPoll& poll, ConnectionCloser& closer,
             LineTap* tap = nullptr);

    bool Attach(uint64_t connection, int mapping, int wake, const std::string& name) override;
    void Leave(uint64_t connection) override;
    void FillNextBlock() override;

    // Moves lines out of the rings until they are empty, the halves take no more, or a turn's
    // worth has moved.
    void Drain();
    // What the last drain found.
    bool Moved() const { return moved_; }
    bool HasMore() const { return haveMore_; }
    // Whether a ring that the last drain found empty has lines now: a look at memory only.
    bool IdleRingHasLines() const;
    // Asks the idle rings to wake the core; whether they are all still empty after that.
    bool Asleep();
    size_t RingCount() const { return rings_.size(); }

  private:
    struct Entry {
        uint64_t connection;  // 0 once the module has gone: its last lines are drained still
        std::unique_ptr<ModuleRing> ring;
        bool idle = false;  // the last drain found it empty
    };

    bool Accepts(size_t size) const;
    uint64_t BytesTaken() const;
    void DropGoneRings(const std::vector<bool>& finished);
    void LetOldestGoneRingGo();

    HalfWriter& halves_;
    LocalClock& clock_;
    EventPoll& poll_;
    ConnectionCloser& closer_;
    LineTap* tap_;
    std::vector<Entry> rings_;  // in the order they are drained
    size_t firstRing_ = 0;      // turns round, so that no ring is always last
    bool moved_ = false;        // the last drain took lines
    bool haveMore_ = false;     // the last drain stopped with lines it could still move
    bool blocked_ = false;      // the last drain left lines that the halves had no room for
};

}  // namespace nxb
