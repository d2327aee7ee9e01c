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

}  // namespace fleet
