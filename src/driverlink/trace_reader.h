#pragma once
// The reader threads: they wait for the core's signal, take the ready half of the
// TraceBuffer, hand it to the handler and switch halves.
#include <atomic>
#include <functional>

#include "base/event.h"
#include "driverlink/trace_buffer.h"

namespace driverlink {

class DriverLink;

// Called on the reader thread with the address of each TraceBlock.
using TraceBlockHandler = std::function<void(char* block)>;

struct ReaderContext {
    DriverLink* link = nullptr;  // takes (and on 9x releases) each half
    TraceBuffer* buffer = nullptr;
    platform::Event* traceReady = nullptr;
    platform::Event* readerStop = nullptr;  // NT form only
    TraceBlockHandler handler;
    // Set by the close before it wakes the reader: the reader ends at its next wake-up, so a
    // core that keeps signalling cannot keep it from ending.
    const std::atomic<bool>* closing = nullptr;
};

// Runs a reader on the reader thread with the connection's context; returns its result.
using ReaderFunction = std::function<int(const ReaderContext& context)>;

// NT form: 0 when told to stop, 12 after a failed TakeTraceBuffer. A ready signal pending
// together with the stop is taken first.
int NtTraceReader(const ReaderContext& context);
// 9x form: 0 when the close wakes it, 12 after a failed TakeTraceBuffer or ReleaseTraceBuffer.
int VxdTraceReader(const ReaderContext& context);

}  // namespace driverlink
