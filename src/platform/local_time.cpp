/*
 * Returns the local time of day from an installed source when one is set, else from the system
 * clock and time zone.
 */
#include "platform/local_time.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex sourceMutex;
LocalTimeSource installedSource;

LocalTimeOfDay SystemLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Milliseconds come from the nanosecond part: 123456789 ns gives 123.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace

LocalTimeOfDay CurrentLocalTime() {
    LocalTimeSource source;
    {
        std::lock_guard lock(sourceMutex);
        source = installedSource;
    }
    // The source is called outside the lock, so it may install another source.
    return source ? source() : SystemLocalTime();
}

void SetLocalTimeSource(LocalTimeSource source) {
    std::lock_guard lock(sourceMutex);
    installedSource = std::move(source);
}

}  // namespace platform
