#pragma once
// SIGINT and SIGTERM end a monitor in order instead of killing it: they are blocked in
// every thread (so this must run before the first thread starts) and read from the
// descriptor this returns, a signalfd (-1 when none could be made).
namespace app {

int BlockTerminationSignals();

// Whether SIGINT or SIGTERM waits on signalFd (which keeps it waiting); false for -1. Long
// work on the loop's thread asks this between its steps, so a signal ends it within moments.
bool TerminationSignalPending(int signalFd);

}  // namespace app
