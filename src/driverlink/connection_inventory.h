#pragma once
// What a link's connection holds at the moment, for a look from outside the link.

namespace driverlink {

struct ConnectionInventory {
    bool traceBuffer = false;
    bool traceReadyEvent = false;
    bool readerStopEvent = false;
    bool library = false;
    bool handler = false;
    bool readerRunning = false;
    int readerResult = -1;  // what the last reader returned; -1 while none has ended
};

}  // namespace driverlink
