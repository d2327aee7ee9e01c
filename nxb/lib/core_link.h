#pragma once
// One registration of a module with a core: the connection on the core's "clients" socket and
// the trace ring handed over on it, with a writer for each of the ring's lanes. A module that
// outlives its core makes a new link to the next one; the old link stays mapped until the module
// ends, as a trace call that took it just before it broke may still be writing its ring.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/receive_buffer.h"
#include "base/shared_memory.h"
#include "lane_claims.h"
#include "protocol/client_protocol.h"
#include "protocol/trace_ring.h"

namespace nxb {

class CoreLink final : public LaneRoom {
  public:
    // Connects, registers and hands over a new ring; on failure returns the nxb_result and a
    // message in *error.
    static int Open(const wire::ModuleDefinition& definition, std::unique_ptr<CoreLink>* link,
                    std::string* error);
    ~CoreLink();
    CoreLink(const CoreLink&) = delete;
    CoreLink& operator=(const CoreLink&) = delete;

    const wire::ControlMessage& Registered() const { return registered_; }
    int Connection() const { return fd_; }
    platform::ReceiveBuffer& Input() { return input_; }
    int32_t UtcOffset() const { return ring::UtcOffset(memory_->Data()); }

    // Writes "<head><stamp><text>" into the lane, waiting up to wait for room unless the last
    // wait of this lane ran out; a line that finds no room is counted as lost.
    void Write(size_t lane, std::string_view head, std::string_view stamp, std::string_view text,
               std::chrono::milliseconds wait);
    size_t FreeBytes(size_t lane) const override {
        return ring::LaneBytes(lane) - lanes_[lane].Unread();
    }
    // Lines dropped elsewhere that the core is to report as lost with this module's.
    void AddLost(uint64_t lines);
    // Ends the connection; the ring stays mapped for trace calls still writing it.
    void Close();
    // The lines written into the ring that the core never took: lost with the link.
    uint64_t Untaken() const;
    // Gives the ring's pages back to the system once nothing will be read from it any more.
    void ReleaseRing();

  private:
    CoreLink(int fd, std::unique_ptr<platform::SharedMemory> memory, int ringWake,
             const wire::ControlMessage& registered);
    bool WaitAndWrite(size_t lane, std::string_view head, std::string_view stamp,
                      std::string_view text, std::chrono::milliseconds wait);
    void Prefault(size_t lane);

    int fd_;
    const std::unique_ptr<platform::SharedMemory> memory_;
    const int ringWake_;  // the core watches it
    const wire::ControlMessage registered_;
    std::vector<ring::LaneWriter> lanes_;
    // A lane stayed full for the bound of a wait: its lines are dropped at once until it takes
    // one again.
    std::array<std::atomic<bool>, ring::kLanes> overflowing_{};
    // The lane's pages were made resident: its first writer does so before its first line.
    std::array<std::atomic<bool>, ring::kLanes> resident_{};
    platform::ReceiveBuffer input_;  // the core's messages, read by the library's own thread
};

}  // namespace nxb
