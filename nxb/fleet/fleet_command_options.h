#pragma once
// The command-line options that name a fleet, shared by nxbcored and nxb-fleet.
#include <vector>

#include "cli/command_line.h"
#include "fleet/fleet_options.h"

namespace fleet {

// --fleet, --fleet-creds and --fleet-ca: where the fleet is and how to log in.
std::vector<cli::Option> ConnectionOptions(FleetOptions* options);
// --fleet-name and the stream's limits: what an exporting core adds.
std::vector<cli::Option> ExportOptions(FleetOptions* options);
// --watch, --watch-since and --fleet-allow-control: what a core takes from the fleet and lets
// it do.
std::vector<cli::Option> ImportOptions(FleetOptions* options);

}  // namespace fleet
