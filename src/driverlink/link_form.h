#pragma once
// The two forms of the core a link speaks.

namespace driverlink {

enum class LinkForm { kNt, kVxd };

}  // namespace driverlink
