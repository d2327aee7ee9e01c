#pragma once
// Ending the process at once with an exit code, through one replaceable call so that tests
// can see the code instead of ending.
#include <functional>

namespace platform {

using ExitHandler = std::function<void(int code)>;

// Calls the installed handler (std::_Exit by default after flushing the standard streams).
// When a test's handler returns, the caller goes on.
void ExitProcess(int code);
void SetExitHandler(ExitHandler handler);

}  // namespace platform
