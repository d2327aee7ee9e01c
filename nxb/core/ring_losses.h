#pragma once
// The lines a module's writers say they dropped, as counted in the words of its ring that the
// module may set to anything. A count that goes back, or that grows faster than any writer could
// drop lines, is a lie: the module is then dropped like any module that breaks its ring, and
// none of its counts reach the core's total, which stays the sum of what honest modules lost.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nxb {

class RingLosses {
  public:
    using Clock = std::chrono::steady_clock;
    // What a lane may count at once: far more than a writer drops between the ring's making and
    // its first reading.
    static constexpr uint64_t kStartAllowance = uint64_t(1) << 32;

    RingLosses(size_t lanes, Clock::time_point attached);

    bool Unchanged(const std::vector<uint64_t>& counts) const { return counts == seen_; }
    // Takes each lane's count as read now; false when one of them lies. *fresh receives the lines
    // dropped since the last call, 0 on a lie.
    bool Take(const std::vector<uint64_t>& counts, Clock::time_point now, uint64_t* fresh);

  private:
    bool Plausible(const std::vector<uint64_t>& counts, Clock::time_point now) const;

    std::vector<uint64_t> seen_;
    Clock::time_point attached_;
};

}  // namespace nxb
