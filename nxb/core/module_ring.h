#pragma once
// The core's end of one module's trace ring: maps it, drains its lines into the delivery with
// the module's name and the time of their arrival, and passes on the lines the module dropped.
// Everything in the ring is the module's to change at any moment: a ring that breaks its format
// ends with Corrupt, and only that module's lines are lost.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/trace_delivery.h"
#include "platform/shared_memory.h"
#include "protocol/trace_ring.h"

namespace nxb {

class ModuleRing {
  public:
    enum class Drained {
        Empty,    // every line is out; the ring wakes the core when the next one comes
        Budget,   // the turn's share is out, more lines wait
        Blocked,  // the delivery takes no more now
        Corrupt,  // the module broke the ring's format
    };
    // Whether the delivery takes a line of this many bytes now.
    using Accepts = std::function<bool(size_t)>;

    // Takes the mapping and the event (both owned); null with a message when unusable.
    static std::unique_ptr<ModuleRing> Attach(int mapping, int wake, std::string name,
                                              std::string* error);
    ~ModuleRing();
    ModuleRing(const ModuleRing&) = delete;
    ModuleRing& operator=(const ModuleRing&) = delete;

    int Wake() const { return wake_; }
    // Moves lines into delivery while accepts() allows, up to about budget bytes.
    Drained Drain(TraceDelivery& delivery, std::string_view time, size_t budget,
                  const Accepts& accepts);

  private:
    ModuleRing(std::unique_ptr<platform::SharedMemory> memory, int wake, std::string name);
    void SetTime(std::string_view time);

    std::unique_ptr<platform::SharedMemory> memory_;
    int wake_;
    std::string name_;
    std::string prefix_;  // "<name> <time> "
    ring::RingReader reader_;
};

}  // namespace nxb
