#pragma once
// The control code of every request on each form of the core: NT codes are
// (0x8888 << 16) | (function << 2); 9x codes are the small numbers 1 to 16.
#include <cstdint>

namespace driverlink {

struct RequestCodes {
    uint32_t nt;  // 0 where the NT form has no such request
    uint32_t vxd;
};

constexpr uint32_t NtCode(uint32_t function) {
    return (0x8888u << 16) | (function << 2);
}

inline constexpr RequestCodes kRegisterMonitorCodes{NtCode(0x811), 1};
inline constexpr RequestCodes kGetListOfAllClientDriverCodes{NtCode(0x812), 2};
inline constexpr RequestCodes kGetListOfCategoriesCodes{NtCode(0x813), 3};
inline constexpr RequestCodes kGetListOfActionsCodes{NtCode(0x814), 4};
inline constexpr RequestCodes kSwitchCategoryCodes{NtCode(0x815), 5};
inline constexpr RequestCodes kSetCategoryMaskCodes{NtCode(0x816), 6};
inline constexpr RequestCodes kExecuteActionCodes{NtCode(0x817), 7};
inline constexpr RequestCodes kUnregisterMonitorCodes{NtCode(0x818), 8};
inline constexpr RequestCodes kTakeTraceBufferCodes{NtCode(0x819), 9};
inline constexpr RequestCodes kReleaseTraceBufferCodes{0, 10};
inline constexpr RequestCodes kCheckVersionCodes{NtCode(0x81F), 11};
inline constexpr RequestCodes kSwitchGlobalDebugCodes{NtCode(0x81B), 12};
inline constexpr RequestCodes kSwitchDriverDebugCodes{NtCode(0x81C), 13};
inline constexpr RequestCodes kSetGlobalLevelCodes{NtCode(0x81A), 14};
inline constexpr RequestCodes kSetDriverLevelCodes{NtCode(0x81D), 15};
inline constexpr RequestCodes kSetCategoryLevelCodes{NtCode(0x81E), 16};

static_assert(kRegisterMonitorCodes.nt == 0x88882044);
static_assert(kCheckVersionCodes.nt == 0x8888207C);

// Interface versions the monitor speaks on each form.
inline constexpr uint32_t kNtInterfaceVersion = 3;
inline constexpr uint32_t kVxdInterfaceVersion = 2;

}  // namespace driverlink
