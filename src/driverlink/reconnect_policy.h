#pragma once
// When the monitor's link to the core counts as lost and when it tries to open it again: the
// first failure of a link that was up is announced once, tries follow with a back-off that
// starts short and doubles up to a bound, and a try that succeeds is announced once.
#include <chrono>

namespace driverlink {

class ReconnectPolicy {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstDelay{500};
    static constexpr std::chrono::milliseconds kLongestDelay{2000};

    bool Connected() const { return connected_; }
    // A request failed or the reader's hand-over ended: true when the link was up, so that the
    // loss is announced once.
    bool LinkFailed(Clock::time_point now);
    // Whether a try to open the link is due.
    bool TryDue(Clock::time_point now) const { return !connected_ && now >= nextTry_; }
    // The try failed: the next waits longer, up to the bound.
    void TryFailed(Clock::time_point now);
    // The try succeeded: true when the link had been lost, so that its return is announced once.
    bool TrySucceeded();

  private:
    bool connected_ = true;
    std::chrono::milliseconds delay_ = kFirstDelay;
    Clock::time_point nextTry_;
};

}  // namespace driverlink
