#pragma once
// The driver link's failures, told to the reporter the application gives the link. The link
// itself never prints, shows a box or ends the process: the application decides how a
// failure reaches the user.
#include <atomic>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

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

// One link's way to its reporter. Failure lines stay untold on the threads that asked for
// quiet: the background looks for a core that came back, on the user-interface thread, keep
// still while the reader thread's failures are still told.
class LinkFailures {
  public:
    explicit LinkFailures(LinkForm form) : form_(form) {}

    void Use(LinkReporter* reporter) { reporter_ = reporter; }
    // Nests: a thread is quiet until each quiet it asked for has ended.
    void SetQuietOnThisThread(bool quiet);

    void Line(std::string_view line) const;
    void Box(std::string_view text) const;
    void Broken() const;

  private:
    bool QuietHere() const;

    const LinkForm form_;
    std::atomic<LinkReporter*> reporter_{nullptr};
    mutable std::mutex quietMutex_;
    std::vector<std::thread::id> quietThreads_;  // one entry for each quiet asked for
};

}  // namespace driverlink
