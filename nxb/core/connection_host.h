#pragma once
// The core's listening sockets and the clients they accept: refuses clients beyond the limit or
// from another user, keeps each client's input and output buffers within their bounds, watches
// each connection for what it needs, and hands the input to the port of its listener. Every
// socket is non-blocking, so no client ever waits for another. Some connections are kept for
// the clients of listeners that reserve them, so that a crowd on another socket cannot lock
// them out, and clients that must register are dropped when they do not do so in time.
#include <sys/epoll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/event_poll.h"
#include "core/port_interfaces.h"

namespace nxb {

struct ListenerSetup {
    const char* socketName;  // in the core's directory
    ClientPort* port;
    int tag;                    // given to the port with every client of this listener
    size_t readBytes;           // read from a client at a time
    bool servedFirst;           // its clients' events are served before the others' in each turn
    size_t reserved = 0;        // connections only this listener's clients may take
    bool mustRegister = false;  // its clients are dropped unless they register in time
};

class ConnectionHost : public Connections {
  public:
    // Tokens below this one are the host's listeners; the host's connections get tokens from
    // kFirstConnectionToken on. Others may use the tokens between.
    static constexpr uint64_t kFirstConnectionToken = 16;
    static constexpr size_t kMaxQueuedOutput = size_t(4) << 20;
    static constexpr size_t kMaxPendingDescriptors = 8;
    static constexpr std::chrono::milliseconds kRegisterWithin{2000};

    ConnectionHost(std::string directory, size_t maxConnections, EventPoll& poll);
    ~ConnectionHost() override;
    ConnectionHost(const ConnectionHost&) = delete;
    ConnectionHost& operator=(const ConnectionHost&) = delete;

    // Creates the listeners' sockets (mode 0600). Empty on success, else a message.
    std::string Listen(const std::vector<ListenerSetup>& listeners);
    // Adds the listeners to the poll, which must be open.
    void WatchListeners();
    // Serves the events that belong to the host, those of servedFirst listeners' clients first.
    void ServeEvents(const epoll_event* events, int count);
    // Milliseconds until the resting listeners are looked at again or the next client that must
    // register runs out of time, -1 when neither is awaited.
    int MillisecondsToRetry() const;
    // Closes the clients that did not register in time.
    void DropUnregistered();
    // The loop found nothing to do: resting listeners are watched again.
    void Idle();
    // Closes the connections that asked for it during the turn.
    void ClosePending();
    // Closes every connection and removes the sockets.
    void Shutdown();
    size_t ConnectionCount() const { return connections_.size(); }

    Client* Find(uint64_t id) override;
    bool Send(uint64_t id, const std::vector<uint8_t>& bytes) override;
    void Watch(uint64_t id) override;
    void ServeInput(uint64_t id, bool alive) override;
    void CloseAfterOutput(uint64_t id) override;
    void CloseLater(uint64_t id) override { pendingClose_.push_back(id); }
    void Registered(uint64_t id) override;

  private:
    struct Connection {
        Connection(int fd, size_t listenerIndex, const ListenerSetup& setup)
            : client(fd, setup.tag, setup.readBytes), listener(listenerIndex) {}
        Client client;
        size_t listener;
        bool closeAfterOutput = false;
        bool registered = false;
        uint32_t watched = EPOLLIN;
    };
    using Clock = std::chrono::steady_clock;
    struct RegisterDeadline {
        Clock::time_point at;
        uint64_t id;
    };

    ClientPort& PortOf(const Connection& c) const { return *listeners_[c.listener].setup.port; }
    void Accept(size_t listener);
    bool HasRoomFor(size_t listener) const;
    void Admit(int fd, size_t listener);
    void SetListenersWatched(bool watch);
    void Serve(uint64_t id, uint32_t events);
    bool TakeInput(uint64_t id, Connection& c, bool alive);
    void Watch(uint64_t id, Connection& c);
    void Close(uint64_t id);

    struct Listener {
        ListenerSetup setup;
        int fd = -1;
        size_t connections = 0;
    };
    std::string directory_;
    std::vector<Listener> listeners_;
    size_t maxConnections_;
    EventPoll& poll_;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::vector<uint64_t> pendingClose_;
    std::deque<RegisterDeadline> registerDeadlines_;  // in the order the clients came
    bool listenersPaused_ = false;                    // the process ran out of descriptors
    uint64_t nextId_ = kFirstConnectionToken;
};

}  // namespace nxb
