#pragma once
// Which of a module's lanes (protocol/trace_ring.h) each thread writes. A thread takes the free
// own lane with the most room with its first line and gives it back when it ends, so that threads
// that come and go reuse the lanes the core has read, and spread over the others while it reads
// nothing: a lane given back still holds its lines until the core takes them, and threads that
// all took the first free lane would overfill it while the other lanes stayed empty. A thread
// that finds every own lane taken writes the shared lane for the rest of its life: moving it to an
// own lane later could let its newer lines pass its older ones.
#include <atomic>
#include <cstddef>
#include <memory>

namespace nxb {

// The bytes a lane can take now, as its marks show.
class LaneRoom {
  public:
    virtual size_t FreeBytes(size_t lane) const = 0;

  protected:
    ~LaneRoom() = default;
};

class LaneClaims {
  public:
    // Own lanes 0 .. ownLanes-1; sharedLane for the threads beyond them.
    LaneClaims(size_t ownLanes, size_t sharedLane);

    // The lane of the calling thread, taken on its first call: of the free own lanes the one with
    // the most room, the first of them on a tie.
    size_t ForThisThread(const LaneRoom& room) const;

    // The lane list itself, which threads that outlive the module may still hold on to.
    struct Table {
        explicit Table(size_t lanes);
        size_t Take(size_t sharedLane, const LaneRoom& room);
        void Give(size_t lane);
        const size_t lanes;
        std::unique_ptr<std::atomic<bool>[]> taken;
    };

  private:
    size_t sharedLane_;
    std::shared_ptr<Table> table_;
};

}  // namespace nxb
