#pragma once
// The core's end of one module's trace ring: maps it, copies its lines into the delivery, and
// passes on the lines the module dropped. Everything in the ring is the module's to change at
// any moment, so lines are checked only in the core's own copy: each must begin with the
// module's name, end within the ring's published bytes and fit into a half. A ring that breaks
// these rules ends with Corrupt, and only that module's lines are lost.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/line_scan.h"
#include "core/trace_delivery.h"
#include "platform/shared_memory.h"
#include "protocol/trace_ring.h"

namespace nxb {

class ModuleRing {
  public:
    enum class Drained {
        Empty,    // every line is out; Sleep() before the core waits, so the next line wakes it
        Budget,   // the turn's share is out, more lines wait
        Blocked,  // the delivery takes no more now
        Corrupt,  // the module broke the ring's format
    };
    // Whether the delivery takes a line of this many bytes (its NUL included) now.
    using Accepts = std::function<bool(size_t)>;

    // Takes the mapping and the event (both owned); null with a message when unusable.
    static std::unique_ptr<ModuleRing> Attach(int mapping, int wake, std::string name,
                                              std::string* error);
    ~ModuleRing();
    ModuleRing(const ModuleRing&) = delete;
    ModuleRing& operator=(const ModuleRing&) = delete;

    int Wake() const { return wake_; }
    void SetUtcOffset(int32_t seconds) { reader_.SetUtcOffset(seconds); }
    // Moves lines into delivery while accepts() allows, up to about budget bytes.
    Drained Drain(TraceDelivery& delivery, size_t budget, const Accepts& accepts);
    // Whether lines wait: a look at the ring's memory, no system call.
    bool HasLines() const;
    // Asks the module to signal the ring's event with its next line, which costs it a system
    // call: the core does so only before it sleeps. False when lines came meanwhile.
    bool Sleep() { return reader_.SleepIfEmpty(); }
    // Bytes taken out of the ring so far.
    uint64_t BytesTaken() const { return taken_; }

  private:
    struct Step {
        Drained stop;  // Budget: went on
        size_t bytes;
    };
    struct LineRun {
        size_t whole = 0;  // bytes of whole lines
        bool lapEnd = false;
        bool corrupt = false;
    };

    ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name);
    Step IntoHalf(TraceDelivery& delivery, const char* bytes, size_t size);
    Step OneLine(TraceDelivery& delivery, const char* bytes, size_t size, const Accepts& accepts);
    LineRun CheckLines(char* copy, size_t size) const;

    std::unique_ptr<platform::SharedMemory> memory_;
    int wake_;
    const PrefixMatcher ownLine_;  // "<name> ", with which every line begins
    ring::RingReader reader_;
    std::string line_;  // a line copied out of the ring for the queue
    uint64_t taken_ = 0;
};

}  // namespace nxb
