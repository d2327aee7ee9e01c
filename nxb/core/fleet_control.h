#pragma once
// Connects the fleet's control requests to the core: each request another machine sends is
// applied on the core's thread and answered with the core's result.
#include <vector>

#include "core/control_port.h"
#include "fleet/control_responder.h"

namespace nxb {

class FleetControl final : public ControlFeed {
  public:
    explicit FleetControl(const fleet::FleetOptions& options) : responder_(options) {}
    // Starts the responder's thread: only after the core went to the background.
    void Start() { responder_.Start(); }
    void Stop() { responder_.Stop(); }

    int WakeDescriptor() const override { return responder_.WakeDescriptor(); }
    void Deliver(ControlPort& port) override;

  private:
    fleet::ControlResponder responder_;
    std::vector<fleet::PendingControl> pending_;
};

}  // namespace nxb
