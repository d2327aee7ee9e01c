// The requests whose input is a few words and whose reply is at most one word.
#include <cstring>
#include <initializer_list>

#include "driverlink/control_codes.h"
#include "driverlink/protocol.h"
#include "driverlink/request_block.h"
#include "driverlink/request_issue.h"

namespace driverlink {
namespace {

// How the 9x form passes a request: kLocal from local storage with its full input length;
// kCompact (SwitchCategory, SetCategoryMask, ExecuteAction) from zero-filled heap blocks,
// only while the device is available, with an input length of 4 for the whole record.
enum class VxdLayout { kLocal, kCompact };

uint32_t ByteCount(std::initializer_list<uint32_t> words) {
    return uint32_t(words.size() * 4);
}

int NtWordRequest(uint32_t code, std::initializer_list<uint32_t> words) {
    const uint32_t bytes = ByteCount(words);
    IssuedCall issued = Issue({code, words.begin(), bytes, bytes, nullptr, 4});
    return issued.reply.ok ? kResultOk : FailRequest(LinkForm::kNt, issued);
}

int VxdLocalWordRequest(uint32_t code, std::initializer_list<uint32_t> words) {
    const uint32_t bytes = ByteCount(words);
    uint32_t reply = 0;
    IssuedCall issued = Issue({code, words.begin(), bytes, bytes, &reply, 4});
    return issued.reply.ok ? int(reply) : FailRequest(LinkForm::kVxd, issued);
}

int VxdCompactWordRequest(uint32_t code, std::initializer_list<uint32_t> words) {
    if (DriverAvailable.load() != 1) return kResultUnavailable;
    const uint32_t bytes = ByteCount(words);
    RequestBlock input(bytes);
    RequestBlock reply(4);
    if (!input.Valid() || !reply.Valid()) return kResultFailed;
    std::memcpy(input.Data(), words.begin(), bytes);
    IssuedCall issued = Issue({code, input.Data(), 4, bytes, reply.Data(), 4});
    return issued.reply.ok ? int(ReadWord(reply.Data())) : FailRequest(LinkForm::kVxd, issued);
}

int WordRequest(const RequestCodes& codes, VxdLayout layout,
                std::initializer_list<uint32_t> words) {
    auto form = CurrentLinkForm();
    if (!form) return kResultBadPlatform;
    if (*form == LinkForm::kNt) return NtWordRequest(codes.nt, words);
    if (layout == VxdLayout::kCompact) return VxdCompactWordRequest(codes.vxd, words);
    return VxdLocalWordRequest(codes.vxd, words);
}

}  // namespace

int SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state) {
    return WordRequest(kSwitchCategoryCodes, VxdLayout::kCompact, {driverId, categoryId, state});
}

int SetCategoryMask(uint32_t driverId, uint32_t mask) {
    return WordRequest(kSetCategoryMaskCodes, VxdLayout::kCompact, {driverId, mask});
}

int ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1, uint32_t parameter2,
                  uint32_t parameter3) {
    return WordRequest(kExecuteActionCodes, VxdLayout::kCompact,
                       {driverId, actionId, parameter1, parameter2, parameter3});
}

int SwitchGlobalDebug(uint32_t state) {
    return WordRequest(kSwitchGlobalDebugCodes, VxdLayout::kLocal, {state});
}

int SwitchDriverDebug(uint32_t driverId, uint32_t state) {
    return WordRequest(kSwitchDriverDebugCodes, VxdLayout::kLocal, {driverId, state});
}

int SetGlobalLevel(uint32_t level) {
    return WordRequest(kSetGlobalLevelCodes, VxdLayout::kLocal, {level});
}

int SetDriverLevel(uint32_t driverId, uint32_t level) {
    return WordRequest(kSetDriverLevelCodes, VxdLayout::kLocal, {driverId, level});
}

int SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level) {
    return WordRequest(kSetCategoryLevelCodes, VxdLayout::kLocal, {driverId, categoryId, level});
}

}  // namespace driverlink
