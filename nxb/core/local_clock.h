#pragma once
// The local time of day as trace lines show it: "HH:MM:SS,mmm".
#include <ctime>
#include <string_view>

namespace nxb {

class LocalClock {
  public:
    // The current local time; the text stays valid until the next call.
    std::string_view Now();

  private:
    time_t cachedSecond_ = -1;
    char text_[16] = {};
};

}  // namespace nxb
