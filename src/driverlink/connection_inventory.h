#pragma once
// What a link's connection holds at the moment, for a look from outside the link.
#include <optional>

namespace driverlink {

struct ConnectionInventory {
    bool traceBuffer = false;
    bool traceReadyEvent = false;
    bool readerStopEvent = false;
    bool library = false;
    bool handler = false;
    bool readerRunning = false;
    std::optional<int> readerResult;  // what the last reader returned; none while none has ended
};

}  // namespace driverlink
