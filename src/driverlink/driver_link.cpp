/*
 * Picks the link form for a platform mode. Modes other than 1 and 2 get a link that answers every
 * request with kResultBadPlatform and holds no connection.
 */
#include "driverlink/driver_link.h"

#include "driverlink/nt_link.h"
#include "driverlink/vxd_link.h"

namespace driverlink {
namespace {

// A platform mode with neither form: every request returns 16 and touches nothing.
class UnsupportedLink final : public DriverLink {
  public:
    // The handler is dropped, so no reader ever starts and Inspect reports an empty inventory.
    int Open(TraceBlockHandler) override { return kResultBadPlatform; }
    int Close() override { return kResultBadPlatform; }
    ConnectionInventory Inspect() const override { return {}; }
    // The reporter and the quiet flag are ignored, because this link reports no failures beyond
    // its results.
    void UseReporter(LinkReporter*) override {}
    void SetQuietOnThisThread(bool) override {}

    int CheckVersion() override { return kResultBadPlatform; }
    LinkResult RegisterMonitor(const MonitorRegistration&) override {
        // The failure carries an empty text, so an opening has only the result to show.
        return LinkResult::Failure(kResultBadPlatform, {});
    }
    int UnregisterMonitor() override { return kResultBadPlatform; }
    int TakeTraceBuffer() override { return kResultBadPlatform; }
    int ReleaseTraceBuffer() override { return kResultBadPlatform; }

    // The out-parameters are left untouched, so callers must not read count after this result.
    int GetListOfAllClientDriver(uint32_t, ClientDriverRecord*, uint32_t*) override {
        return kResultBadPlatform;
    }
    int GetListOfCategories(uint32_t, uint32_t*, CategoryRecord*) override {
        return kResultBadPlatform;
    }
    int GetListOfActions(uint32_t, uint32_t, ActionRecord*, uint32_t*) override {
        return kResultBadPlatform;
    }

    int SwitchCategory(uint32_t, uint32_t, uint32_t) override { return kResultBadPlatform; }
    int SetCategoryMask(uint32_t, uint32_t) override { return kResultBadPlatform; }
    int ExecuteAction(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {
        return kResultBadPlatform;
    }
    int SwitchGlobalDebug(uint32_t) override { return kResultBadPlatform; }
    int SwitchDriverDebug(uint32_t, uint32_t) override { return kResultBadPlatform; }
    int SetGlobalLevel(uint32_t) override { return kResultBadPlatform; }
    int SetDriverLevel(uint32_t, uint32_t) override { return kResultBadPlatform; }
    int SetCategoryLevel(uint32_t, uint32_t, uint32_t) override { return kResultBadPlatform; }
};

}  // namespace

std::unique_ptr<DriverLink> MakeDriverLink(int platformMode, ConnectionPlatform platform) {
    switch (platformMode) {
        // Mode 2 selects the NT form and mode 1 the 9x form, and the platform operations are
        // handed to the chosen link.
        case 2:
            return std::make_unique<NtLink>(std::move(platform));
        case 1:
            return std::make_unique<VxdLink>(std::move(platform));
        default:
            // The platform operations are dropped here, since this link uses none of them.
            return std::make_unique<UnsupportedLink>();
    }
}

}  // namespace driverlink
