#pragma once
// One round of korvix-console under the same flood, its rows read from a pipe as it prints
// them: the baseline of the window's round.
#include <optional>

#include "flood.h"

namespace windowbench {

// Nothing when the console did not start or did not end in order.
std::optional<FloodResult> RunConsoleRound(const FloodOptions& options);

}  // namespace windowbench
