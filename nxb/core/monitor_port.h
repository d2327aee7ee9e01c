#pragma once
// The monitor's side of the core, on the device sockets "NXB" and "NXB.VXD": answers its
// requests in order, one frame each, and after each take of a half has the next block filled.
// It can look at the monitor's socket itself, so that the loop's watch finds a request the
// moment it comes.
#include <cstddef>
#include <cstdint>

#include "core/device_requests.h"
#include "core/half_writer.h"
#include "core/module_table.h"
#include "core/port_interfaces.h"

namespace nxb {

class MonitorPort : public ClientPort, public SwitchReplies {
  public:
    static constexpr size_t kReadBytes = wire::kRequestHeaderBytes + wire::kMaxRequestInBytes;

    // Each client's tag is its listener's DeviceForm.
    MonitorPort(ModuleTable& modules, HalfWriter& halves, Connections& connections,
                SwitchAcknowledgements& switches, BlockFiller& filler);

    bool TakeInput(uint64_t id, Client& client) override;
    bool InputPaused(uint64_t id) const override { return switches_.Awaiting(id); }
    void Closed(uint64_t id) override;
    void Answer(uint64_t device, const std::vector<uint8_t>& reply) override;
    void Refuse(uint64_t device) override;

    // Reads the registered monitor's socket; whether a whole request (or its end) came.
    bool RequestCame();
    // Answers what RequestCame() found, before any other event of the turn.
    void ServeRequest();

  private:
    bool ServeFrames(uint64_t id, Client& client);

    DeviceRequests requests_;
    HalfWriter& halves_;
    Connections& connections_;
    SwitchAcknowledgements& switches_;
    BlockFiller& filler_;
    uint64_t request_ = 0;  // the monitor's connection, when RequestCame() read a request
    bool alive_ = true;     // the read found its socket open
};

}  // namespace nxb
