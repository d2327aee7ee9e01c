#include "driverlink/request_issue.h"

#include <cstring>

#include "driverlink/device_slot.h"
#include "driverlink/protocol.h"

namespace driverlink {

IssuedCall Issue(const platform::ControlCall& call) {
    IssuedCall issued{{false, platform::kErrorInvalidHandle, 0}, CurrentDevice()};
    if (issued.device) issued.reply = issued.device->Control(call);
    return issued;
}

int FailRequest(LinkForm form, const IssuedCall& issued, std::string_view line) {
    ReportFailure(form, line);
    CloseDevice(issued.device);
    if (issued.device) ReportLinkBroken();
    return kResultFailed;
}

uint32_t ReadWord(const void* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace driverlink
