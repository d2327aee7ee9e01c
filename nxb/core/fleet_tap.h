#pragma once
// Connects the core to its fleet exporter: the lines the rings give and the module table's
// changes go to the exporter, which the core never waits for.
#include <memory>

#include "core/core_taps.h"
#include "fleet/fleet_exporter.h"

namespace nxb {

class FleetTap final : public LineTap, public ModuleWatch {
  public:
    // Starts the exporter's thread: only after the core went to the background, which a
    // thread would not survive.
    void Start(const fleet::FleetOptions& options);
    void Stop();
    CoreTaps Taps() { return {this, this}; }

    void TakeLines(std::string_view module, std::string_view lines, size_t lineCount) override;
    void CountLost(uint64_t lines) override;
    void ModuleChanged(const ModuleEntry& module) override;
    void ModuleRemoved(const ModuleEntry& module) override;

  private:
    std::unique_ptr<fleet::FleetExporter> exporter_;
};

}  // namespace nxb
