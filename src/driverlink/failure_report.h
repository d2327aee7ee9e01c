#pragma once
// The driver link's failures, told to the reporter the application gives the link. The link
// itself never prints, shows a box or ends the process: the application decides how a
// failure reaches the user.
#include <string_view>

#include "driverlink/link_form.h"

namespace driverlink {

inline constexpr std::string_view kDeviceIoControlFailedLine = "DeviceIOControl failed\n";
inline constexpr std::string_view kClientListFailedLine =
    "GetListOfAllClientDriver - DeviceIOControl failed\n";

class LinkReporter {
  public:
    virtual ~LinkReporter() = default;
    // A request's failure line, exactly as the user reads it (its newline included).
    virtual void FailureLine(LinkForm form, std::string_view line) = 0;
    // A failure the 9x form shows in an error box.
    virtual void ErrorBox(std::string_view text) = 0;
    // A request failed on the open device and closed it: the core is gone or no longer
    // answers, and every request fails until the connection is opened again. Told once per
    // break, from whichever thread made the request (the reader's, too).
    virtual void LinkBroken() = 0;
};

// The reporter that hears of every failure from now on; null: failures go untold.
void UseLinkReporter(LinkReporter* reporter);

void ReportFailure(LinkForm form, std::string_view line);
void ReportErrorBox(std::string_view text);
void ReportLinkBroken();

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
