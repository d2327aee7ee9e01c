#pragma once
// The monitor's link to the NXB core: the connection (device, TraceBuffer, reader thread) and
// the requests over it. The NT and the 9x form implement it; which one is chosen once, where
// the application makes its link. Results as in protocol.h.
#include <cstdint>
#include <functional>
#include <memory>

#include "driverlink/connection_inventory.h"
#include "driverlink/connection_platform.h"
#include "driverlink/failure_report.h"
#include "driverlink/link_result.h"
#include "driverlink/protocol.h"
#include "driverlink/trace_reader.h"

namespace driverlink {

class DriverLink {
  public:
    virtual ~DriverLink() = default;

    // 0 when open with the reader running and handing each TraceBlock to `handler`; otherwise
    // 2, 12, 14 or 16, after the failure's line (NT) or box (9x). A connection still open is
    // closed first.
    virtual int Open(TraceBlockHandler handler) = 0;
    // 0; 12 when unregistering failed; on 9x the core's result word, or 2 while the device is
    // unavailable; 16 without a form. The reader has ended when it returns.
    virtual int Close() = 0;
    virtual ConnectionInventory Inspect() const = 0;

    // The reporter that hears of every failure from now on; null: failures go untold. It must
    // outlive its use.
    virtual void UseReporter(LinkReporter* reporter) = 0;
    // While quiet, the failures of requests made on the calling thread are not reported.
    virtual void SetQuietOnThisThread(bool quiet) = 0;

    // NT: 0 when the core accepts interface version 3; otherwise reports the incompatibility
    // lines, closes the device and returns 12. 9x: the core's first reply word (0 =
    // compatible), or 12 when the call fails (nothing reported, device left open).
    virtual int CheckVersion() = 0;
    // A failure when the call failed or the core refused (another monitor is registered on NT,
    // its result word was not 0 on 9x), with the result and the text the opening reports;
    // nothing is reported here and the device stays open, for the opening to close in its order.
    virtual LinkResult RegisterMonitor(const MonitorRegistration& registration) = 0;
    // NT: 0 or 12. 9x: the core's result word, 2 while the device is unavailable, 12 when the
    // call failed or its reply storage could not be had (then the device is untouched).
    virtual int UnregisterMonitor() = 0;
    // 0, or 12 after a failed call (line reported, device closed) or, on 9x, missing storage.
    virtual int TakeTraceBuffer() = 0;
    // 9x only (the NT form has no such request and returns 16): 0, or 12 after a failed call.
    virtual int ReleaseTraceBuffer() = 0;

    // List requests. `count` reports the core's count on a count-only call (capacity 0) and
    // otherwise the number of records really copied, which never exceeds the capacity (32 for
    // categories) nor what the reply's returned bytes hold.
    virtual int GetListOfAllClientDriver(uint32_t capacity, ClientDriverRecord* records,
                                         uint32_t* count) = 0;
    virtual int GetListOfCategories(uint32_t driverId, uint32_t* count,
                                    CategoryRecord* records) = 0;
    virtual int GetListOfActions(uint32_t driverId, uint32_t capacity, ActionRecord* records,
                                 uint32_t* count) = 0;

    virtual int SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state) = 0;
    virtual int SetCategoryMask(uint32_t driverId, uint32_t mask) = 0;
    virtual int ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1,
                              uint32_t parameter2, uint32_t parameter3) = 0;
    virtual int SwitchGlobalDebug(uint32_t state) = 0;
    virtual int SwitchDriverDebug(uint32_t driverId, uint32_t state) = 0;
    virtual int SetGlobalLevel(uint32_t level) = 0;
    virtual int SetDriverLevel(uint32_t driverId, uint32_t level) = 0;
    virtual int SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level) = 0;
};

// The link of a platform mode: 2 the NT form (device "\\\\.\\NXB"), 1 the 9x form
// ("\\\\.\\NXB.VXD"); any other mode gets a link whose every request returns 16 and does
// nothing.
std::unique_ptr<DriverLink> MakeDriverLink(
    int platformMode, ConnectionPlatform platform = DefaultConnectionPlatform());

// While one lives, the failures of requests made on its thread are not reported: a background
// look at the link says what it found in its own way, not with a line per failed try.
class QuietFailures {
  public:
    explicit QuietFailures(DriverLink& link) : link_(link) { link_.SetQuietOnThisThread(true); }
    ~QuietFailures() { link_.SetQuietOnThisThread(false); }
    QuietFailures(const QuietFailures&) = delete;
    QuietFailures& operator=(const QuietFailures&) = delete;

  private:
    DriverLink& link_;
};

}  // namespace driverlink
