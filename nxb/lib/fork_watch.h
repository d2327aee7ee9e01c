#pragma once
// Tells a module's copy in a forked child from the module itself. A child gets a copy of the
// parent's memory but not its threads, and shares the parent's connection and trace ring: were
// it to trace, its lines would be written over the parent's in the same lane, and its answers
// would interleave with the parent's on the same socket. So the module stays the parent's alone.
#include <atomic>
#include <cstdint>

namespace nxb {

// How many times this process's line of ancestors forked into a child since they loaded the
// library; the handler that runs in each child moves it on.
extern std::atomic<uint64_t> g_childForks;

class ForkWatch {
  public:
    // Sets the count of forks up on first use and remembers where it stands.
    ForkWatch();

    // Whether this process is a child forked after the watch was made.
    bool InChild() const { return g_childForks.load(std::memory_order_relaxed) != seen_; }

  private:
    const uint64_t seen_;
};

}  // namespace nxb
