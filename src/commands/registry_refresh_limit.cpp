/*
 * Grants a refresh at most once per 200 ms, and the first call always passes.
 */
#include "commands/registry_refresh_limit.h"

namespace commands {

bool RegistryRefreshLimit::Allow(Clock::time_point now) {
    if (refreshed_ && now - last_ < kShortestGap) return false;
    refreshed_ = true;
    last_ = now;
    return true;
}

}  // namespace commands
