#include "core/local_clock.h"

#include <cstdio>

namespace nxb {

std::string_view LocalClock::Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cachedSecond_) {
        // The broken-down time changes once a second; converting it costs far more than the
        // lines of one second, so only the milliseconds are written on most calls.
        tm local{};
        localtime_r(&now.tv_sec, &local);
        std::snprintf(text_, sizeof text_, "%02d:%02d:%02d,000", local.tm_hour, local.tm_min,
                      local.tm_sec);
        cachedSecond_ = now.tv_sec;
        utcOffset_ = int32_t(local.tm_gmtoff);
    }
    const long ms = now.tv_nsec / 1000000;
    text_[9] = char('0' + ms / 100);
    text_[10] = char('0' + ms / 10 % 10);
    text_[11] = char('0' + ms % 10);
    return {text_, 12};
}

}  // namespace nxb
