/*
 * Sends the link's failures to the reporter set with Use. Line stays silent on threads that asked
 * for quiet, while Box and Broken reach the reporter from any thread. Each of the three does
 * nothing while no reporter is set.
 */
#include "driverlink/failure_report.h"

#include <algorithm>

namespace driverlink {

void LinkFailures::SetQuietOnThisThread(bool quiet) {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(quietMutex_);
    if (quiet) {
        // Each call adds one more entry, so a thread that asked for quiet twice stays quiet until
        // it ends quiet twice.
        quietThreads_.push_back(self);
        return;
    }
    // Only one of this thread's entries is removed. Ending quiet on a thread that never asked for
    // it does nothing.
    auto found = std::find(quietThreads_.begin(), quietThreads_.end(), self);
    if (found != quietThreads_.end()) quietThreads_.erase(found);
}

bool LinkFailures::QuietHere() const {
    std::lock_guard lock(quietMutex_);
    return std::find(quietThreads_.begin(), quietThreads_.end(), std::this_thread::get_id()) !=
           quietThreads_.end();
}

void LinkFailures::Line(std::string_view line) const {
    if (QuietHere()) return;
    // The reporter is loaded once, so a concurrent Use cannot change it between the null check and
    // the call.
    if (LinkReporter* current = reporter_.load()) current->FailureLine(form_, line);
}

void LinkFailures::Box(std::string_view text) const {
    if (LinkReporter* current = reporter_.load()) current->ErrorBox(text);
}

void LinkFailures::Broken() const {
    if (LinkReporter* current = reporter_.load()) current->LinkBroken();
}

}  // namespace driverlink
