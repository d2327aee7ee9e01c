/*
 * Reader loops for both link forms: each waits for the core's signal, ends on stop or close, takes
 * the buffer through the link and hands the current half on.
 */
#include "driverlink/trace_reader.h"

#include "driverlink/driver_link.h"
#include "driverlink/processor_escape.h"

namespace driverlink {
namespace {

constexpr int kStopIndex = 1;  // WaitAny's index of ReaderStopEvent

bool Closing(const ReaderContext& context) {
    return context.closing != nullptr && context.closing->load();
}

void HandCurrentHalf(const ReaderContext& context, ProcessorEscape& escape) {
    if (context.handler) context.handler(context.buffer->CurrentHalf());
    // Flips even when there is no handler, so the half read next still alternates with each
    // signal.
    context.buffer->Flip();
    escape.AfterBlock();
}

}  // namespace

int NtTraceReader(const ReaderContext& context) {
    ProcessorEscape escape;
    for (;;) {
        // A failed wait goes on like a ready signal.
        const int woken = platform::Event::WaitAny(*context.traceReady, *context.readerStop);
        // The closing flag is checked after every wake-up, so a core that keeps signalling cannot
        // keep the reader from ending.
        if (woken == kStopIndex || Closing(context)) return kResultOk;
        if (context.link->TakeTraceBuffer() != kResultOk) return kResultFailed;
        HandCurrentHalf(context, escape);
    }
}

int VxdTraceReader(const ReaderContext& context) {
    ProcessorEscape escape;
    for (;;) {
        context.traceReady->Wait();
        if (Closing(context)) return kResultOk;
        if (context.link->TakeTraceBuffer() != kResultOk) return kResultFailed;
        HandCurrentHalf(context, escape);
        // Only the 9x form gives the half back after handing it on; a failed release ends the
        // reader.
        if (context.link->ReleaseTraceBuffer() != kResultOk) return kResultFailed;
    }
}

}  // namespace driverlink
