#pragma once
// Stand-ins for the ports' neighbours, which record what a port asks of them, and clients on
// socket pairs, so that each port can be tested on its own with real stream connections.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/port_interfaces.h"
#include "protocol/client_protocol.h"
#include "raw_device.h"

namespace nxbtest {

// The host's side of connections: each client's far end is kept to write its input into.
class FakeConnections : public nxb::Connections {
  public:
    ~FakeConnections() override {
        for (auto& [id, peer] : peers_) close(peer);
    }

    nxb::Client& Add(uint64_t id, int tag = 0) {
        int ends[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends);
        clients_[id] = std::make_unique<nxb::Client>(ends[0], tag, 1 << 20);
        peers_[id] = ends[1];
        return *clients_[id];
    }
    // Writes bytes as the client and has the client read them.
    nxb::Client& Input(uint64_t id, const Bytes& bytes) {
        EXPECT_EQ(write(peers_.at(id), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        nxb::Client& client = *clients_.at(id);
        client.Read();
        return client;
    }

    // The same with descriptors along (closed here once sent).
    nxb::Client& Input(uint64_t id, const Bytes& bytes, const std::vector<int>& descriptors) {
        std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
        iovec data{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
        EXPECT_EQ(sendmsg(peers_.at(id), &message, 0), ssize_t(bytes.size()));
        for (int fd : descriptors) close(fd);
        nxb::Client& client = *clients_.at(id);
        client.Read();
        return client;
    }

    nxb::Client* Find(uint64_t id) override {
        auto it = clients_.find(id);
        return it == clients_.end() ? nullptr : it->second.get();
    }
    bool Send(uint64_t id, const std::vector<uint8_t>& bytes) override {
        sent[id].push_back(bytes);
        return Find(id) != nullptr;
    }
    void Watch(uint64_t id) override { watched.insert(id); }
    void ServeInput(uint64_t id, bool alive) override { servedInput.emplace_back(id, alive); }
    void CloseAfterOutput(uint64_t id) override { closeAfterOutput.insert(id); }
    void CloseLater(uint64_t id) override { closeLater.insert(id); }

    std::map<uint64_t, std::vector<Bytes>> sent;
    std::set<uint64_t> watched;
    std::vector<std::pair<uint64_t, bool>> servedInput;
    std::set<uint64_t> closeAfterOutput;
    std::set<uint64_t> closeLater;

  private:
    std::map<uint64_t, std::unique_ptr<nxb::Client>> clients_;
    std::map<uint64_t, int> peers_;
};

// A module protocol frame: the body's length, then the body.
inline Bytes ModuleFrame(const Bytes& body) {
    Bytes frame = Words({uint32_t(body.size())});
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The control message in a frame the core sent to a module.
inline nxb::wire::ControlMessage SentControl(const Bytes& frame) {
    nxb::wire::ControlMessage m;
    EXPECT_TRUE(nxb::wire::DecodeControl(frame.data() + 4, frame.size() - 4, &m));
    return m;
}

}  // namespace nxbtest
