#include "lane_claims.h"

#include <algorithm>
#include <vector>

namespace nxb {
namespace {

struct Claim {
    // The table's address identifies it: the weak reference keeps its memory, so no other table
    // can take that address while the claim exists.
    const LaneClaims::Table* table;
    std::weak_ptr<LaneClaims::Table> owner;
    size_t lane;
};

// The lanes this thread holds, one per module it traced into; given back when it ends.
struct ThreadClaims {
    std::vector<Claim> claims;
    ~ThreadClaims() {
        for (Claim& claim : claims)
            if (auto table = claim.owner.lock()) table->Give(claim.lane);
    }
    void ForgetEndedModules() {
        std::erase_if(claims, [](const Claim& claim) { return claim.owner.expired(); });
    }
};

// Initial-exec: a look at it is one load, where a shared library's thread-local would cost a
// call into the loader with every line.
__attribute__((tls_model("initial-exec"))) thread_local ThreadClaims t_claims;

}  // namespace

LaneClaims::Table::Table(size_t count) : lanes(count), taken(new std::atomic<bool>[count]) {
    for (size_t i = 0; i < lanes; ++i) taken[i].store(false, std::memory_order_relaxed);
}

// Acquiring, as giving a lane back releases: the lane's writer state passes with it. A lane that
// another thread took between the look and the claim sends the search round again.
size_t LaneClaims::Table::Take(size_t sharedLane, const LaneRoom& room) {
    for (;;) {
        size_t best = lanes;
        size_t bestRoom = 0;
        for (size_t i = 0; i < lanes; ++i) {
            if (taken[i].load(std::memory_order_relaxed)) continue;
            const size_t free = room.FreeBytes(i);
            if (best == lanes || free > bestRoom) {
                best = i;
                bestRoom = free;
            }
        }
        if (best == lanes) return sharedLane;
        if (!taken[best].exchange(true, std::memory_order_acquire)) return best;
    }
}

void LaneClaims::Table::Give(size_t lane) {
    if (lane < lanes) taken[lane].store(false, std::memory_order_release);
}

LaneClaims::LaneClaims(size_t ownLanes, size_t sharedLane)
    : sharedLane_(sharedLane), table_(std::make_shared<Table>(ownLanes)) {}

size_t LaneClaims::ForThisThread(const LaneRoom& room) const {
    ThreadClaims& mine = t_claims;
    for (const Claim& claim : mine.claims)
        if (claim.table == table_.get()) return claim.lane;
    mine.ForgetEndedModules();
    const size_t lane = table_->Take(sharedLane_, room);
    mine.claims.push_back({table_.get(), table_, lane});
    return lane;
}

}  // namespace nxb
