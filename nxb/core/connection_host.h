#pragma once
// The core's listening sockets and the clients they accept: refuses clients beyond the limit or
// from another user, keeps each client's input and output buffers within their bounds, watches
// each connection for what it needs, and hands the input to the port of its listener. Every
// socket is non-blocking, so no client ever waits for another.
#include <sys/epoll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/event_poll.h"
#include "core/port_interfaces.h"

namespace nxb {

struct ListenerSpec {
    const char* socketName;  // in the core's directory
    ClientPort* port;
    int tag;           // given to the port with every client of this listener
    size_t readBytes;  // read from a client at a time
    bool servedFirst;  // its clients' events are served before the others' in each turn
};

class ConnectionHost : public Connections {
  public:
    // Tokens below this one are the host's listeners; the host's connections get tokens from
    // kFirstConnectionToken on. Others may use the tokens between.
    static constexpr uint64_t kFirstConnectionToken = 16;
    static constexpr size_t kMaxQueuedOutput = size_t(4) << 20;
    static constexpr size_t kMaxPendingDescriptors = 8;

    ConnectionHost(std::string directory, size_t maxConnections, EventPoll& poll);
    ~ConnectionHost() override;
    ConnectionHost(const ConnectionHost&) = delete;
    ConnectionHost& operator=(const ConnectionHost&) = delete;

    // Creates the listeners' sockets (mode 0600). Empty on success, else a message.
    std::string Listen(const std::vector<ListenerSpec>& listeners);
    // Adds the listeners to the poll, which must be open.
    void WatchListeners();
    // Serves the events that belong to the host, those of servedFirst listeners' clients first.
    void ServeEvents(const epoll_event* events, int count);
    // Milliseconds until the resting listeners are looked at again, -1 when none rest.
    int MillisecondsToRetry() const;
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

  private:
    struct Connection {
        Connection(int fd, size_t listenerIndex, const ListenerSpec& spec)
            : client(fd, spec.tag, spec.readBytes), listener(listenerIndex) {}
        Client client;
        size_t listener;
        bool closeAfterOutput = false;
        uint32_t watched = EPOLLIN;
    };

    ClientPort& PortOf(const Connection& c) const { return *listeners_[c.listener].spec.port; }
    void Accept(size_t listener);
    void SetListenersWatched(bool watch);
    void Serve(uint64_t id, uint32_t events);
    bool TakeInput(uint64_t id, Connection& c, bool alive);
    void Watch(uint64_t id, Connection& c);
    void Close(uint64_t id);

    struct Listener {
        ListenerSpec spec;
        int fd = -1;
    };
    std::string directory_;
    std::vector<Listener> listeners_;
    size_t maxConnections_;
    EventPoll& poll_;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::vector<uint64_t> pendingClose_;
    bool listenersPaused_ = false;  // the process ran out of descriptors
    uint64_t nextId_ = kFirstConnectionToken;
};

}  // namespace nxb
