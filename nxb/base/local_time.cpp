/*
 * CurrentLocalTime copies the installed source under its lock and then calls it with no lock held;
 * with none installed it reads the realtime clock and converts it with localtime_r.
 */
#include "base/local_time.h"

#include <ctime>
#include <utility>

#include "base/replaceable.h"

namespace platform {
namespace {

Replaceable<LocalTimeSource>& InstalledSource() {
    static Replaceable<LocalTimeSource> source;
    return source;
}

LocalTimeOfDay SystemLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Milliseconds are truncated: 123999999 ns gives 123.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace

LocalTimeOfDay CurrentLocalTime() {
    LocalTimeSource source = InstalledSource().Get();
    return source ? source() : SystemLocalTime();
}

void SetLocalTimeSource(LocalTimeSource source) {
    InstalledSource().Set(std::move(source));
}

}  // namespace platform
