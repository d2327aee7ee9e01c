#pragma once
// The local time of day as trace lines show it: "HH:MM:SS,mmm".
#include <cstdint>
#include <ctime>
#include <string_view>

namespace nxb {

class LocalClock {
  public:
    // The current local time; the text stays valid until the next call.
    std::string_view Now();
    // Local time minus UTC in seconds, as of the last Now().
    int32_t UtcOffset() const { return utcOffset_; }

  private:
    time_t cachedSecond_ = -1;
    char text_[16] = {};
    int32_t utcOffset_ = 0;
};

}  // namespace nxb
