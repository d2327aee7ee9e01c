#pragma once
// SIGINT and SIGTERM end a monitor in order instead of killing it: they are blocked in
// every thread (so this must run before the first thread starts) and read from the
// descriptor this returns, a signalfd (-1 when none could be made).
namespace app {

int BlockTerminationSignals();

}  // namespace app
