/*
 * Tracks whether the link is up and when to retry. The first failure waits the first delay, each
 * further failed try doubles it up to the longest, and a success tells whether the link had been
 * lost.
 */
#include "driverlink/reconnect_policy.h"

#include <algorithm>

namespace driverlink {

bool ReconnectPolicy::LinkFailed(Clock::time_point now) {
    if (!connected_) return false;
    connected_ = false;
    delay_ = kFirstDelay;
    nextTry_ = now + delay_;
    return true;
}

void ReconnectPolicy::TryFailed(Clock::time_point now) {
    if (connected_) return;
    delay_ = std::min(delay_ * 2, kLongestDelay);
    nextTry_ = now + delay_;
}

bool ReconnectPolicy::TrySucceeded() {
    const bool wasLost = !connected_;
    connected_ = true;
    return wasLost;
}

}  // namespace driverlink
