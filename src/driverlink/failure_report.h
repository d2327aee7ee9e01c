#pragma once
// The driver link's failure lines: standard output, flushed after each, on the NT form;
// standard error on the 9x form.
#include <string_view>

#include "driverlink/link_form.h"

namespace driverlink {

inline constexpr std::string_view kDeviceIoControlFailedLine = "DeviceIOControl failed\n";
inline constexpr std::string_view kClientListFailedLine =
    "GetListOfAllClientDriver - DeviceIOControl failed\n";

void ReportFailure(LinkForm form, std::string_view text);

// While one lives, the failures of requests made on its thread are not reported: a background
// look at the link says what it found in its own way, not with a line per failed try.
class QuietFailures {
  public:
    QuietFailures();
    ~QuietFailures();
    QuietFailures(const QuietFailures&) = delete;
    QuietFailures& operator=(const QuietFailures&) = delete;
};

}  // namespace driverlink
