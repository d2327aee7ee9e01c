#include "driverlink/link_form.h"

#include "driverlink/protocol.h"

namespace driverlink {

// Start-up sets the mode from the platform id; Linux itself is the NT form.
std::atomic<int> PlatformMode{2};
std::atomic<int> DriverAvailable{1};

std::optional<LinkForm> CurrentLinkForm() {
    switch (PlatformMode.load()) {
        case 2:
            return LinkForm::kNt;
        case 1:
            return LinkForm::kVxd;
        default:
            return std::nullopt;
    }
}

}  // namespace driverlink
