#pragma once
// The control codes of the requests on each form of the core, and the interface versions the
// monitor speaks, under the driver link's names.
#include "wire/nxb_wire.h"

namespace driverlink {

using nxb::wire::RequestCodes;

using nxb::wire::kCheckVersionCodes;
using nxb::wire::kExecuteActionCodes;
using nxb::wire::kGetListOfActionsCodes;
using nxb::wire::kGetListOfAllClientDriverCodes;
using nxb::wire::kGetListOfCategoriesCodes;
using nxb::wire::kRegisterMonitorCodes;
using nxb::wire::kReleaseTraceBufferCodes;
using nxb::wire::kSetCategoryLevelCodes;
using nxb::wire::kSetCategoryMaskCodes;
using nxb::wire::kSetDriverLevelCodes;
using nxb::wire::kSetGlobalLevelCodes;
using nxb::wire::kSwitchCategoryCodes;
using nxb::wire::kSwitchDriverDebugCodes;
using nxb::wire::kSwitchGlobalDebugCodes;
using nxb::wire::kTakeTraceBufferCodes;
using nxb::wire::kUnregisterMonitorCodes;

using nxb::wire::kNtInterfaceVersion;
using nxb::wire::kVxdInterfaceVersion;

}  // namespace driverlink
