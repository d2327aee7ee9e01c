/*
 * Keeps each held module with the time its hold began, the modules released until they settle, and
 * the releases the caller has not yet been given. Hold, Unhold and ReleaseOverdue change the held
 * map from a clock the caller passes, and ModulesToRetry hands over and clears the pending
 * releases along with every module still held.
 */
#include "core/module_holds.h"

#include <algorithm>

namespace nxb {

void ModuleHolds::Hold(uint64_t module, Clock::time_point now) {
    held_.try_emplace(module, now);
}

std::vector<uint64_t> ModuleHolds::ModulesToRetry() {
    std::vector<uint64_t> modules;
    // The swap also empties the pending list, so each release is handed out once.
    modules.swap(newlyReleased_);
    for (const auto& [module, since] : held_) modules.push_back(module);
    return modules;
}

void ModuleHolds::Release(uint64_t module) {
    held_.erase(module);
    // A module already released is not listed again until Settled or Forget removes it from
    // released_.
    if (released_.insert(module).second) newlyReleased_.push_back(module);
}

void ModuleHolds::Forget(uint64_t module) {
    held_.erase(module);
    released_.erase(module);
    std::erase(newlyReleased_, module);
}

void ModuleHolds::ReleaseOverdue(Clock::time_point now) {
    // Overdue modules are collected first because Release erases from held_, which the loop walks.
    std::vector<uint64_t> overdue;
    for (const auto& [module, since] : held_)
        if (now - since >= timeout_) overdue.push_back(module);
    for (uint64_t module : overdue) Release(module);
}

int ModuleHolds::MillisecondsToNextTimeout(Clock::time_point now) const {
    if (held_.empty()) return -1;
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [module, since] : held_) next = std::min(next, since + timeout_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    // A hold already past its time-out gives zero or less; the result is raised to 1.
    return int(std::max<long long>(left, 1));
}

}  // namespace nxb
