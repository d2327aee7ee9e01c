#pragma once
// nxbcored's event loop: the device sockets "NXB" and "NXB.VXD" for the monitor, the "clients"
// socket for modules, and SIGTERM/SIGINT for an orderly end. One thread serves all
// connections; every socket is non-blocking, so no client ever waits for another.
#include <signal.h>
#include <sys/epoll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/device_requests.h"
#include "core/local_clock.h"
#include "core/module_holds.h"
#include "core/module_ring.h"
#include "core/module_table.h"
#include "core/stream_connection.h"
#include "core/switch_waits.h"
#include "core/trace_delivery.h"

namespace nxb {

struct CoreOptions {
    size_t maxConnections = 1024;  // clients served at once; more are refused
    // When the queue is full: false drops lines (and counts them), true holds the modules back
    // for up to blockTimeout before their lines are dropped.
    bool blockOnOverflow = false;
    std::chrono::milliseconds blockTimeout{1000};
};

class CoreService : private ModuleEvents {
  public:
    CoreService(std::string directory, const CoreOptions& options);
    ~CoreService() override;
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
    enum class Kind { NtDevice, VxdDevice, Module };
    struct Connection {
        Kind kind;
        StreamConnection stream;
        uint32_t driverId = 0;     // a module's id once registered
        bool closing = false;      // a refused module: close once the refusal is sent
        uint32_t watched = 0x001;  // the epoll events asked for; EPOLLIN at first
        bool inputEnded = false;   // a held module that has gone: only its held lines remain
        bool hasRing = false;
        Connection(Kind k, int fd) : kind(k), stream(fd) {}
    };

    void Send(uint64_t connection, const wire::ControlMessage& message) override;
    void Accept(Kind kind, int listener);
    void WatchListeners(bool watch);
    void Serve(uint64_t id, uint32_t events);
    bool ServeDevice(uint64_t id, Connection& c);
    bool ServeDeviceInput(uint64_t id, Connection& c, bool alive);
    bool MonitorRequestCame();
    void ServeMonitorRequest();
    bool ServeDeviceFrames(uint64_t id, Connection& c);
    void FillNextBlock();
    bool SendReply(Connection& c, const std::vector<uint8_t>& bytes);
    void WaitUntilApplied(uint64_t device, std::vector<uint8_t> reply,
                          std::vector<uint64_t> modules);
    void Answer(std::vector<SwitchWaits::Finished> finished);
    void ExpireSwitchWaits();
    int WaitForEvents(epoll_event* events, int size);
    int WaitMilliseconds() const;
    bool HandOverBusy() const;
    bool IdleRingHasLines() const;
    bool RingsAsleep();
    bool ServeModule(uint64_t id, Connection& c);
    bool ServeModuleFrames(uint64_t id, Connection& c);
    bool MustHold(uint64_t id, const Connection& c, const uint8_t* body, size_t size);
    void RetryHeldModules();
    bool HandleModuleFrame(uint64_t id, Connection& c, const uint8_t* body, size_t size);
    bool RegisterModule(uint64_t id, Connection& c, const uint8_t* body, size_t size);
    bool TraceRecords(Connection& c, const uint8_t* body, size_t size);
    bool AttachRing(uint64_t id, Connection& c);
    void DrainRings();
    uint64_t RingBytesTaken() const;
    bool RingAccepts(size_t size) const;
    void LeaveRing(uint64_t id);
    void ServeMonitorNow();
    void Watch(uint64_t id, Connection& c);
    void Close(uint64_t id);
    void CloseLater(uint64_t id);
    void ClosePending();

    std::string directory_;
    int listeners_[3] = {-1, -1, -1};
    int epoll_ = -1;
    int signals_ = -1;
    LocalClock clock_;
    TraceDelivery delivery_;
    ModuleTable modules_;
    DeviceRequests requests_;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::vector<uint64_t> pendingClose_;
    struct RingEntry {
        uint64_t connection;  // 0 once the module has gone: its last lines are drained still
        std::unique_ptr<ModuleRing> ring;
        bool idle = false;  // the last drain found it empty
    };
    std::vector<RingEntry> rings_;  // in the order they are drained
    size_t firstRing_ = 0;          // turns round, so that no ring is always last
    bool ringsMoved_ = false;       // the last drain took lines
    bool ringsHaveMore_ = false;    // the last drain stopped with lines it could still move
    bool ringsBlocked_ = false;     // the last drain left lines that the delivery had no room for
    // The monitor's connection, when the loop's watch read a whole request from it.
    uint64_t monitorRequest_ = 0;
    bool monitorAlive_ = true;  // the read found its socket open
    SwitchWaits switches_;
    std::vector<uint64_t>* changedModules_ = nullptr;  // collected while a request is handled
    uint32_t syncSequence_ = 0;
    CoreOptions options_;
    ModuleHolds holds_;
    bool listenersPaused_ = false;  // the process ran out of descriptors
    uint64_t nextId_ = 16;          // ids below are the listeners and the signal descriptor
};

}  // namespace nxb
