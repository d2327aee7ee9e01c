#pragma once
// Connects the fleet watcher to the core's proxy modules: what the watcher takes from the fleet
// is handed to the core as imported modules and lines.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/import_feed.h"
#include "fleet/fleet_steering.h"
#include "fleet/fleet_watcher.h"

namespace nxb {

class FleetImport final : public ImportFeed {
  public:
    explicit FleetImport(const fleet::FleetOptions& options);
    // Starts the watcher's thread: only after the core went to the background.
    void Start();
    void Stop();

    int WakeDescriptor() const override { return watcher_.WakeDescriptor(); }
    void Deliver(ImportSink& sink) override;
    void Steer(SteerRequest request) override;

  private:
    void DeliverModule(const fleet::FleetModule& module, ImportSink& sink) const;
    void DeliverBatch(const fleet::LineBatch& batch, ImportSink& sink);
    void DeliverAnswer(const fleet::SteerAnswer& answer, ImportSink& sink);
    std::string TagOf(const std::string& machine) const;

    const fleet::WatchOptions watch_;
    fleet::FleetWatcher watcher_;
    fleet::FleetSteering steering_;
    // Requests on their way, by the id the steering hands back: the proxy and its Sync.
    std::map<uint64_t, std::pair<uint64_t, uint32_t>> steered_;
    uint64_t nextSteer_ = 1;
    std::vector<fleet::WatchEvent> events_;
    std::vector<ImportedLine> lines_;
};

}  // namespace nxb
