#pragma once
// The reader thread runs at idle priority, and Linux places a woken thread on a processor that
// runs only idle-priority work as readily as on an idle one. So the threads the reader wakes
// (the loop's thread for each block, the core's thread for each take) land on the reader's
// processor and, at normal priority, keep the reader standing ready there, while processors
// stand idle elsewhere: a thread that stands ready is seldom moved, one that sleeps is placed
// afresh when it wakes, but the reader hardly sleeps while blocks flood in. So the reader looks
// now and then at how long it stood ready, and when that was a good part of the while, it
// sleeps a moment, so that the scheduler places it afresh on a processor with room, if any.
#include <cstdint>

namespace driverlink {

class ProcessorEscape {
  public:
    // On the reader's own thread: it watches the thread that creates it.
    ProcessorEscape();
    ~ProcessorEscape();
    ProcessorEscape(const ProcessorEscape&) = delete;
    ProcessorEscape& operator=(const ProcessorEscape&) = delete;

    // After each block the reader handed over.
    void AfterBlock();

  private:
    struct Times {
        uint64_t ranNs = 0;
        uint64_t waitedNs = 0;
    };
    bool Read(Times* times) const;

    int schedstat_;
    int blocksSinceLook_ = 0;
    Times lastLook_;
};

}  // namespace driverlink
