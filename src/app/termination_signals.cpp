/*
 * Blocks SIGINT and SIGTERM and exposes them through a non-blocking signalfd that is polled
 * without waiting and never read, so a signal stays pending once seen.
 */
#include "app/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>

namespace app {

int BlockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool TerminationSignalPending(int signalFd) {
    if (signalFd < 0) return false;
    pollfd waiting{signalFd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}

}  // namespace app
