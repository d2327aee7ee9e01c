#pragma once
// Which form of the core the requests speak, chosen by PlatformMode.
#include <optional>

namespace driverlink {

enum class LinkForm { kNt, kVxd };

// kNt for PlatformMode 2, kVxd for 1, nothing for any other value.
std::optional<LinkForm> CurrentLinkForm();

}  // namespace driverlink
