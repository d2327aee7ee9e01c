#pragma once
// A thread that waits for another thread's answer in a hand-over watches for the answer a
// short while before it goes to sleep. Waking a sleeping thread costs tens of microseconds,
// far more on virtual machines: several times what handling a 32 KiB trace block takes, so
// one sleep on each side of every hand-over would halve the trace rate. On one processor
// watching would only keep the other thread from running, so there it is skipped.
#include <chrono>
#include <thread>

namespace platform {

inline constexpr std::chrono::microseconds kHandOverSpin{200};

inline void RelaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Returns ready() once it is true or the watch of `length` is over.
template <class Ready>
bool SpinBriefly(Ready ready, std::chrono::microseconds length = kHandOverSpin) {
    static const bool severalProcessors = std::thread::hardware_concurrency() > 1;
    if (!severalProcessors) return ready();
    // Reading the clock costs more than a look at ready(), so it is read once in a while.
    constexpr int kLooksPerClockRead = 64;
    const auto until = std::chrono::steady_clock::now() + length;
    do {
        for (int look = 0; look < kLooksPerClockRead; ++look) {
            if (ready()) return true;
            RelaxProcessor();
        }
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

}  // namespace platform
