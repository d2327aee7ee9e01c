#pragma once
// The local time of day with milliseconds, as the monitor stamps its own rows. Tests replace
// the clock with a fixed source.
#include <functional>

namespace platform {

struct LocalTimeOfDay {
    int hour = 0;         // 0 to 23
    int minute = 0;       // 0 to 59
    int second = 0;       // 0 to 60 (a leap second)
    int millisecond = 0;  // 0 to 999
};

using LocalTimeSource = std::function<LocalTimeOfDay()>;

// The current local time of day, from the installed source or else from the system clock.
LocalTimeOfDay CurrentLocalTime();
// Replaces the source for the whole process; an empty source restores the system clock.
void SetLocalTimeSource(LocalTimeSource source);

}  // namespace platform
