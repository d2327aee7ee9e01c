#include "driverlink/next_block_watch.h"

#include <sched.h>

namespace driverlink {

void NextBlockWatch::Posted(uint64_t number) {
    const bool closeBehind = Clock::now() - sawHandledAt_ < kLength;
    flowing_.store(closeBehind, std::memory_order_relaxed);
    readerProcessor_.store(sched_getcpu(), std::memory_order_relaxed);
    posted_.store(number, std::memory_order_release);
}

void NextBlockWatch::SawHandled() {
    sawHandledAt_ = Clock::now();
}

bool NextBlockWatch::Worthwhile() const {
    // The reader spins on its processor while the view works, so the processor it posted
    // from is the one it takes the next half on.
    return flowing_.load(std::memory_order_relaxed) &&
           readerProcessor_.load(std::memory_order_relaxed) != sched_getcpu();
}

void NextBlockWatch::AwaitNext(uint64_t number) const {
    if (!Worthwhile()) return;
    platform::SpinBriefly([&] { return posted_.load(std::memory_order_acquire) > number; },
                          kLength);
}

}  // namespace driverlink
