#pragma once
// nxbcored's service: wires the ports together and runs their event loop. The connection host
// serves the device sockets "NXB" and "NXB.VXD" through the monitor port and the "clients"
// socket through the module port; the ring pump moves the modules' lines into the monitor's
// halves. SIGTERM/SIGINT end the loop in order. One thread serves everything.
#include <signal.h>
#include <sys/epoll.h>

#include <string>

#include "core/connection_host.h"
#include "core/control_port.h"
#include "core/core_options.h"
#include "core/core_taps.h"
#include "core/event_poll.h"
#include "core/half_writer.h"
#include "core/import_feed.h"
#include "core/local_clock.h"
#include "core/module_port.h"
#include "core/monitor_port.h"
#include "core/proxy_port.h"
#include "core/ring_pump.h"

namespace nxb {

// What other machines bring to the core; null parts bring nothing.
struct CoreFeeds {
    ImportFeed* imports = nullptr;
    ControlFeed* control = nullptr;
};

class CoreService {
  public:
    // taps, when given, see the lines and the modules the core takes; feeds bring modules of
    // other machines in as proxies and let other machines switch this one's modules.
    CoreService(std::string directory, const CoreOptions& options, CoreTaps taps = {},
                CoreFeeds feeds = {});
    ~CoreService();
    CoreService(const CoreService&) = delete;
    CoreService& operator=(const CoreService&) = delete;

    // Creates the three sockets (mode 0600). Empty on success, else a message.
    std::string Listen();
    // SIGTERM and SIGINT: the signals that end Run(), which the caller must have blocked.
    static sigset_t StopSignals();
    // Serves until one of the stop signals comes. Empty on an orderly end.
    std::string Run();
    // Closes every connection and removes the sockets.
    void Shutdown();

  private:
    int WaitForEvents(epoll_event* events, int size);
    int WaitMilliseconds() const;
    bool HandOverBusy() const;

    EventPoll poll_;
    int signals_ = -1;
    LocalClock clock_;
    HalfWriter halves_;
    ConnectionHost host_;
    RingPump pump_;
    ModulePort modules_;
    MonitorPort monitor_;
    ProxyPort proxies_;
    ControlPort control_;
    CoreFeeds feeds_;
};

}  // namespace nxb
