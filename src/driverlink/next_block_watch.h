#pragma once
// While trace blocks come in a flood, the loop's thread watches briefly for the reader's next
// block after the view has handled one, instead of going to sleep: waking a sleeping thread
// on another processor costs more than the reader's whole take of the next half, and a loop
// thread that slept after every block would cost the trace rate a third and more.
//
// The watch is bounded, and kept where it cannot hurt: only while blocks follow each other
// closely (the reader took the last one within the watch's length of seeing the one before
// handled), so a quiet or trickling trace never keeps a processor busy; and never on the
// processor the reader last ran on, where the loop thread at normal priority would keep the
// idle-priority reader from taking the very block it watches for.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/brief_spin.h"

namespace driverlink {

class NextBlockWatch {
  public:
    // As long as the reader watches for the view: on a busy machine the reader's take of the
    // next half can take that long, and a loop asleep by then costs a wake-up on every block.
    static constexpr std::chrono::microseconds kLength = platform::kHandOverSpin;

    // Reader's thread, right after posting delivery `number`.
    void Posted(uint64_t number);
    // Reader's thread, once it has seen the view finish its delivery.
    void SawHandled();
    // Loop's thread, after the view handled delivery `number`: returns once the next delivery
    // is posted, at once when none is expected, else when the watch is over.
    void AwaitNext(uint64_t number) const;

  private:
    using Clock = std::chrono::steady_clock;

    bool Worthwhile() const;

    // Written by the reader's thread only.
    Clock::time_point sawHandledAt_{};
    std::atomic<uint64_t> posted_{0};
    std::atomic<bool> flowing_{false};
    std::atomic<int> readerProcessor_{-1};
};

}  // namespace driverlink
