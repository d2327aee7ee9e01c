// The requests whose input is a few words and whose reply is at most one word.
#include <cstring>
#include <initializer_list>

#include "driverlink/control_codes.h"
#include "driverlink/nt_link.h"
#include "driverlink/request_block.h"
#include "driverlink/vxd_link.h"

namespace driverlink {
namespace {

// Four bytes per word: three words give 12 bytes.
uint32_t ByteCount(std::initializer_list<uint32_t> words) {
    return uint32_t(words.size() * 4);
}

// The NT form of every word request: it sends the words straight from the caller's list, with
// their full byte count as the input length.
int NtWordRequest(RequestChannel& channel, uint32_t code, std::initializer_list<uint32_t> words) {
    const uint32_t bytes = ByteCount(words);
    IssuedCall issued = channel.Issue({code, words.begin(), bytes, bytes, nullptr, 4});
    // Only success counts here: no reply word is read, so a successful NT request returns
    // kResultOk whatever the core wrote.
    return issued.reply.ok ? kResultOk : channel.Fail(issued);
}

// The 9x form passes most of these requests from local storage with their full input length.
int VxdLocalWordRequest(RequestChannel& channel, uint32_t code,
                        std::initializer_list<uint32_t> words) {
    const uint32_t bytes = ByteCount(words);
    // Stays zero unless the core writes it, so a success that leaves the reply untouched returns
    // 0.
    uint32_t reply = 0;
    IssuedCall issued = channel.Issue({code, words.begin(), bytes, bytes, &reply, 4});
    // On success the core's result word becomes the return value, so the caller sees the core's
    // own code, not kResultOk.
    return issued.reply.ok ? int(reply) : channel.Fail(issued);
}

// SwitchCategory, SetCategoryMask and ExecuteAction go on the 9x form from zero-filled heap
// blocks, with an input length of 4 for the whole record.
int VxdCompactWordRequest(RequestChannel& channel, uint32_t code,
                          std::initializer_list<uint32_t> words) {
    const uint32_t bytes = ByteCount(words);
    RequestBlock input(channel.AllocateBlock(), bytes);
    RequestBlock reply(channel.AllocateBlock(), 4);
    // A failed allocation returns before anything is sent, so nothing is reported and the device
    // stays open.
    if (!input.Valid() || !reply.Valid()) return kResultFailed;
    // The words are copied into the heap block because the 9x form sends these requests from
    // there, not from the caller's list.
    std::memcpy(input.Data(), words.begin(), bytes);
    // The input length is 4 whatever the word count, and the full byte count goes beside it;
    // ExecuteAction's five words give 4 and 20.
    IssuedCall issued = channel.Issue({code, input.Data(), 4, bytes, reply.Data(), 4});
    // The reply block was zero-filled, so a reply the core did not write reads as 0.
    return issued.reply.ok ? int(ReadWord(reply.Data())) : channel.Fail(issued);
}

}  // namespace

// The NT form has no availability check: without an open device, Issue fails at once and Fail
// reports the line.
int NtLink::SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state) {
    return NtWordRequest(channel_, kSwitchCategoryCodes.nt, {driverId, categoryId, state});
}

int VxdLink::SwitchCategory(uint32_t driverId, uint32_t categoryId, uint32_t state) {
    // Only the compact 9x requests check availability first, so a device that could not be opened
    // gives kResultUnavailable without any call.
    if (!Available()) return kResultUnavailable;
    return VxdCompactWordRequest(channel_, kSwitchCategoryCodes.vxd, {driverId, categoryId, state});
}

int NtLink::SetCategoryMask(uint32_t driverId, uint32_t mask) {
    return NtWordRequest(channel_, kSetCategoryMaskCodes.nt, {driverId, mask});
}

int VxdLink::SetCategoryMask(uint32_t driverId, uint32_t mask) {
    if (!Available()) return kResultUnavailable;
    return VxdCompactWordRequest(channel_, kSetCategoryMaskCodes.vxd, {driverId, mask});
}

int NtLink::ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1,
                          uint32_t parameter2, uint32_t parameter3) {
    // The words go in this order: driver, action, then the three parameters.
    return NtWordRequest(channel_, kExecuteActionCodes.nt,
                         {driverId, actionId, parameter1, parameter2, parameter3});
}

int VxdLink::ExecuteAction(uint32_t driverId, uint32_t actionId, uint32_t parameter1,
                           uint32_t parameter2, uint32_t parameter3) {
    if (!Available()) return kResultUnavailable;
    return VxdCompactWordRequest(channel_, kExecuteActionCodes.vxd,
                                 {driverId, actionId, parameter1, parameter2, parameter3});
}

int NtLink::SwitchGlobalDebug(uint32_t state) {
    return NtWordRequest(channel_, kSwitchGlobalDebugCodes.nt, {state});
}

int VxdLink::SwitchGlobalDebug(uint32_t state) {
    // Unlike the compact requests there is no Available check here; with no device open, Issue
    // fails with an invalid handle, and Fail reports the line but announces no broken link.
    return VxdLocalWordRequest(channel_, kSwitchGlobalDebugCodes.vxd, {state});
}

int NtLink::SwitchDriverDebug(uint32_t driverId, uint32_t state) {
    return NtWordRequest(channel_, kSwitchDriverDebugCodes.nt, {driverId, state});
}

int VxdLink::SwitchDriverDebug(uint32_t driverId, uint32_t state) {
    return VxdLocalWordRequest(channel_, kSwitchDriverDebugCodes.vxd, {driverId, state});
}

int NtLink::SetGlobalLevel(uint32_t level) {
    return NtWordRequest(channel_, kSetGlobalLevelCodes.nt, {level});
}

// The core's result word comes back as the return value, as for every local word request.
int VxdLink::SetGlobalLevel(uint32_t level) {
    return VxdLocalWordRequest(channel_, kSetGlobalLevelCodes.vxd, {level});
}

int NtLink::SetDriverLevel(uint32_t driverId, uint32_t level) {
    return NtWordRequest(channel_, kSetDriverLevelCodes.nt, {driverId, level});
}

int VxdLink::SetDriverLevel(uint32_t driverId, uint32_t level) {
    return VxdLocalWordRequest(channel_, kSetDriverLevelCodes.vxd, {driverId, level});
}

int NtLink::SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level) {
    return NtWordRequest(channel_, kSetCategoryLevelCodes.nt, {driverId, categoryId, level});
}

int VxdLink::SetCategoryLevel(uint32_t driverId, uint32_t categoryId, uint32_t level) {
    // Three words are sent from local storage with an input length of 12.
    return VxdLocalWordRequest(channel_, kSetCategoryLevelCodes.vxd, {driverId, categoryId, level});
}

}  // namespace driverlink
