#include "core/connection_host.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/unix_socket.h"

namespace nxb {
namespace {

// How long the listeners rest when the process has no descriptor left for a new client.
constexpr int kPausedListenMs = 100;

uint64_t ListenerToken(size_t index) {
    return index + 1;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

ConnectionHost::ConnectionHost(std::string directory, size_t maxConnections, EventPoll& poll)
    : directory_(std::move(directory)), maxConnections_(maxConnections), poll_(poll) {}

ConnectionHost::~ConnectionHost() {
    Shutdown();
}

std::string ConnectionHost::Listen(const std::vector<ListenerSetup>& listeners) {
    for (const ListenerSetup& setup : listeners) listeners_.push_back({setup});
    for (Listener& listener : listeners_) {
        const std::string path = directory_ + "/" + listener.setup.socketName;
        sockaddr_un address;
        if (!platform::UnixSocketAddress(path, &address)) return "socket path too long: " + path;
        listener.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener.fd < 0) return Errno("socket");
        unlink(path.c_str());  // left by a core that did not end cleanly; ours holds the pid lock
        const mode_t old = umask(0177);
        const int bound = bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        umask(old);
        if (bound != 0) return Errno("cannot bind " + path);
        if (chmod(path.c_str(), 0600) != 0 || listen(listener.fd, 64) != 0)
            return Errno("cannot listen on " + path);
    }
    return {};
}

void ConnectionHost::WatchListeners() {
    for (size_t i = 0; i < listeners_.size(); ++i)
        poll_.Add(listeners_[i].fd, ListenerToken(i), EPOLLIN);
}

void ConnectionHost::ServeEvents(const epoll_event* events, int count) {
    for (const bool first : {true, false}) {
        for (int i = 0; i < count; ++i) {
            const uint64_t token = events[i].data.u64;
            const uint64_t listener = token - ListenerToken(0);
            if (token >= ListenerToken(0) && listener < listeners_.size()) {
                if (first) Accept(listener);
                continue;
            }
            auto it = connections_.find(token);
            if (it == connections_.end()) continue;
            if (listeners_[it->second->listener].setup.servedFirst == first)
                Serve(token, events[i].events);
        }
    }
}

int ConnectionHost::MillisecondsToRetry() const {
    int wait = listenersPaused_ ? kPausedListenMs : -1;
    if (registerDeadlines_.empty()) return wait;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(registerDeadlines_.front().at - Clock::now());
    const int deadline = int(std::max<int64_t>(0, left.count()));
    return wait < 0 ? deadline : std::min(wait, deadline);
}

void ConnectionHost::DropUnregistered() {
    const Clock::time_point now = Clock::now();
    while (!registerDeadlines_.empty() && registerDeadlines_.front().at <= now) {
        auto it = connections_.find(registerDeadlines_.front().id);
        registerDeadlines_.pop_front();
        if (it != connections_.end() && !it->second->registered) Close(it->first);
    }
}

void ConnectionHost::Registered(uint64_t id) {
    auto it = connections_.find(id);
    if (it != connections_.end()) it->second->registered = true;
}

void ConnectionHost::Idle() {
    SetListenersWatched(true);
}

void ConnectionHost::Accept(size_t index) {
    for (;;) {
        const int fd =
            accept4(listeners_[index].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the listener stays readable: it is left alone for a while
            // instead of being looked at again and again in vain.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                SetListenersWatched(false);
            return;
        }
        // Beyond the limit a client is refused at once: it sees its connection closed.
        if (!HasRoomFor(index) || !platform::PeerIsTrusted(fd)) {
            close(fd);
            continue;
        }
        Admit(fd, index);
    }
}

// A listener's clients fill its reserve first; beyond it, they and every other listener's
// clients share what the reserves leave of the limit.
bool ConnectionHost::HasRoomFor(size_t index) const {
    if (connections_.size() >= maxConnections_) return false;
    size_t reserved = 0;
    size_t sharedInUse = 0;
    for (const Listener& listener : listeners_) {
        reserved += listener.setup.reserved;
        sharedInUse +=
            listener.connections - std::min(listener.connections, listener.setup.reserved);
    }
    const Listener& listener = listeners_[index];
    if (listener.connections < listener.setup.reserved) return true;
    return sharedInUse + std::min(reserved, maxConnections_) < maxConnections_;
}

void ConnectionHost::Admit(int fd, size_t index) {
    const uint64_t id = nextId_++;
    connections_.emplace(id, std::make_unique<Connection>(fd, index, listeners_[index].setup));
    ++listeners_[index].connections;
    if (listeners_[index].setup.mustRegister)
        registerDeadlines_.push_back({Clock::now() + kRegisterWithin, id});
    poll_.Add(fd, id, EPOLLIN);
}

void ConnectionHost::SetListenersWatched(bool watch) {
    if (watch != listenersPaused_) return;
    listenersPaused_ = !watch;
    for (size_t i = 0; i < listeners_.size(); ++i)
        poll_.Modify(listeners_[i].fd, ListenerToken(i), watch ? uint32_t(EPOLLIN) : 0);
}

void ConnectionHost::Serve(uint64_t id, uint32_t events) {
    Connection& c = *connections_.at(id);
    if ((events & EPOLLOUT) != 0 && !c.client.stream.Flush()) return Close(id);
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0 && !TakeInput(id, c, c.client.Read()))
        return Close(id);
    if (c.closeAfterOutput && c.client.stream.QueuedOutput() == 0) return Close(id);
    Watch(id, c);
}

// Descriptors wait in the input until the port takes them with their frame: a client that
// sends more than a few before its frame is whole is dropped rather than let it pin the
// core's descriptors.
bool ConnectionHost::TakeInput(uint64_t id, Connection& c, bool alive) {
    if (c.client.stream.PendingDescriptors() > kMaxPendingDescriptors) return false;
    return PortOf(c).TakeInput(id, c.client) && alive;
}

void ConnectionHost::ServeInput(uint64_t id, bool alive) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    if (!TakeInput(id, *it->second, alive)) return Close(id);
    Watch(id, *it->second);
}

Client* ConnectionHost::Find(uint64_t id) {
    auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : &it->second->client;
}

// A client that leaves the core's messages unread is dropped before they pile up in the
// core's memory.
bool ConnectionHost::Send(uint64_t id, const std::vector<uint8_t>& bytes) {
    Client* client = Find(id);
    return client != nullptr && client->stream.Send(bytes.data(), bytes.size()) &&
           client->stream.QueuedOutput() <= kMaxQueuedOutput;
}

void ConnectionHost::CloseAfterOutput(uint64_t id) {
    auto it = connections_.find(id);
    if (it != connections_.end()) it->second->closeAfterOutput = true;
}

void ConnectionHost::Watch(uint64_t id) {
    auto it = connections_.find(id);
    if (it != connections_.end()) Watch(id, *it->second);
}

// Input is watched unless the port has paused it (a device's requests are answered in order,
// so nothing more is read while a reply waits); output while bytes wait for room.
void ConnectionHost::Watch(uint64_t id, Connection& c) {
    const uint32_t want = (PortOf(c).InputPaused(id) ? 0 : uint32_t(EPOLLIN)) |
                          (c.client.stream.QueuedOutput() > 0 ? uint32_t(EPOLLOUT) : 0);
    if (want == c.watched) return;
    poll_.Modify(c.client.stream.Fd(), id, want);
    c.watched = want;
}

void ConnectionHost::ClosePending() {
    for (uint64_t id : pendingClose_) Close(id);
    pendingClose_.clear();
}

void ConnectionHost::Close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    poll_.Remove(it->second->client.stream.Fd());
    PortOf(*it->second).Closed(id);
    --listeners_[it->second->listener].connections;
    connections_.erase(it);
    SetListenersWatched(true);  // a descriptor is free again
}

void ConnectionHost::Shutdown() {
    while (!connections_.empty()) Close(connections_.begin()->first);
    for (Listener& listener : listeners_) {
        if (listener.fd < 0) continue;
        close(listener.fd);
        listener.fd = -1;
        unlink((directory_ + "/" + listener.setup.socketName).c_str());
    }
}

}  // namespace nxb
