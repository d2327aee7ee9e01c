#pragma once
// How often the registry may be read again because a trace line's first word named no module
// it knows: often enough that a module that registered since gets its columns within a fifth
// of a second, seldom enough that a flood of such lines cannot storm the core with requests.
#include <chrono>

namespace commands {

class RegistryRefreshLimit {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kShortestGap{200};

    // Whether a refresh may run now; when it may, the next must wait the gap from now.
    bool Allow(Clock::time_point now);

  private:
    bool refreshed_ = false;
    Clock::time_point last_;
};

}  // namespace commands
