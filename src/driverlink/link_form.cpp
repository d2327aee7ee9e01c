#include "driverlink/link_form.h"

#include "driverlink/protocol.h"

namespace driverlink {

// Start-up sets the mode from the platform id; Linux itself is the NT form. Process-wide,
// like the one connection whose form it names.
std::atomic<int> PlatformMode{2};
// Process-wide with the one connection: its 9x device could not be opened.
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
