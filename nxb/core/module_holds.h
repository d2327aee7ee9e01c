#pragma once
// The modules the core holds back in the lossless overflow mode. A module whose lines the queue
// cannot take now is held: the core reads nothing more from it, so its library waits once its
// socket is full. It is looked at again whenever the queue may have room. A module held for
// longer than the block time-out is released: its lines are taken (and dropped and counted as
// in the default mode) until the queue has room again.
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nxb {

class ModuleHolds {
  public:
    using Clock = std::chrono::steady_clock;
    explicit ModuleHolds(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    // Holds the module; one held already keeps the time its hold began.
    void Hold(uint64_t module, Clock::time_point now);
    // The module's lines were taken: it is no longer held.
    void Unhold(uint64_t module) { held_.erase(module); }
    bool Held(uint64_t module) const { return held_.contains(module); }
    // The held modules and those released since the last call: each is to be looked at again.
    std::vector<uint64_t> ModulesToRetry();

    // Its lines are taken without waiting until Settled().
    void Release(uint64_t module);
    bool Released(uint64_t module) const { return released_.contains(module); }
    // The queue has room again: the module is held again when it fills.
    void Settled(uint64_t module) { released_.erase(module); }
    void Forget(uint64_t module);

    // Releases the modules held longer than the time-out.
    void ReleaseOverdue(Clock::time_point now);
    // Milliseconds until the next hold runs out (at least 1), or -1 when none is held.
    int MillisecondsToNextTimeout(Clock::time_point now) const;

  private:
    std::chrono::milliseconds timeout_;
    std::unordered_map<uint64_t, Clock::time_point> held_;  // module: when its hold began
    std::unordered_set<uint64_t> released_;
    std::vector<uint64_t> newlyReleased_;
};

}  // namespace nxb
