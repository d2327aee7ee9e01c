#pragma once
// Which of a module's lanes (protocol/trace_ring.h) each thread writes. A thread takes the first
// free own lane with its first line and gives it back when it ends, so that threads that come and
// go reuse the lanes. A thread that finds every own lane taken writes the shared lane for the rest
// of its life: moving it to an own lane later could let its newer lines pass its older ones.
#include <atomic>
#include <cstddef>
#include <memory>

namespace nxb {

class LaneClaims {
  public:
    // Own lanes 0 .. ownLanes-1; sharedLane for the threads beyond them.
    LaneClaims(size_t ownLanes, size_t sharedLane);

    // The lane of the calling thread, taken on its first call.
    size_t ForThisThread() const;

    // The lane list itself, which threads that outlive the module may still hold on to.
    struct Table {
        explicit Table(size_t lanes);
        size_t Take(size_t sharedLane);
        void Give(size_t lane);
        const size_t lanes;
        std::unique_ptr<std::atomic<bool>[]> taken;
    };

  private:
    size_t sharedLane_;
    std::shared_ptr<Table> table_;
};

}  // namespace nxb
