#include "core/ring_losses.h"

namespace nxb {

RingLosses::RingLosses(size_t lanes, Clock::time_point attached)
    : seen_(lanes, 0), attached_(attached) {}

bool RingLosses::Take(const std::vector<uint64_t>& counts, Clock::time_point now, uint64_t* fresh) {
    *fresh = 0;
    if (!Plausible(counts, now)) return false;
    for (size_t lane = 0; lane < seen_.size(); ++lane) *fresh += counts[lane] - seen_[lane];
    seen_ = counts;
    return true;
}

// A lane's writer pays for each line it drops with a trace call and an atomic add on the lane's
// count, which takes far longer than a nanosecond: a lane that counts more than a line per
// nanosecond since the ring came, beyond the allowance, counted lines it never dropped.
bool RingLosses::Plausible(const std::vector<uint64_t>& counts, Clock::time_point now) const {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - attached_);
    const uint64_t most = kStartAllowance + uint64_t(nanoseconds.count());
    for (size_t lane = 0; lane < seen_.size(); ++lane)
        if (counts[lane] < seen_[lane] || counts[lane] > most) return false;
    return true;
}

}  // namespace nxb
