/*
 * Sends one device-control call through the slot's current device and handles a failed call, which
 * always reports its line and returns kResultFailed.
 */
#include "driverlink/request_issue.h"

#include <cstring>

#include "driverlink/protocol.h"

namespace driverlink {

IssuedCall RequestChannel::Issue(const platform::ControlCall& call) const {
    IssuedCall issued{{false, platform::kErrorInvalidHandle, 0}, slot_.Current()};
    if (issued.device) issued.reply = issued.device->Control(call);
    return issued;
}

int RequestChannel::Fail(const IssuedCall& issued, std::string_view line) {
    failures_.Line(line);
    if (RefusedBeyondTheCore(issued.reply)) return kResultFailed;
    // Closes the device the call used, not whatever the slot holds by now; the link counts as
    // broken only when a device was used.
    slot_.Close(issued.device);
    if (issued.device) failures_.Broken();
    return kResultFailed;
}

uint32_t ReadWord(const void* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace driverlink
