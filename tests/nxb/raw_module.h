#pragma once
// A module that speaks the module protocol itself, to send what the library never would.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/client_protocol.h"
#include "raw_device.h"

namespace nxbtest {

// A module protocol frame: the body's length, then the body.
inline Bytes Frame(const Bytes& body) {
    Bytes frame = Words({uint32_t(body.size())});
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

class RawModule {
  public:
    explicit RawModule(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawModule() { close(fd_); }
    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }

    bool Send(const Bytes& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool Register(const std::string& name) {
        nxb::wire::ModuleDefinition d;
        d.name = name;
        return Register(d);
    }
    bool Register(const nxb::wire::ModuleDefinition& d) {
        Bytes frame;
        nxb::wire::EncodeRegister(d, &frame);
        uint8_t answer[64];
        return Send(frame) && recv(fd_, answer, sizeof answer, 0) > 4 &&
               answer[4] == uint8_t(nxb::wire::MessageType::Registered);
    }
    // Reads n bytes of the core's messages and forgets them; false when they did not come.
    bool SkipBytes(size_t n) {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        uint8_t chunk[65536];
        while (n > 0) {
            const ssize_t got = recv(fd_, chunk, std::min(n, sizeof chunk), 0);
            if (got <= 0) return false;
            n -= size_t(got);
        }
        return true;
    }
    // Whether the core closed this connection (after any messages it sent).
    bool ClosedByCore() {
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        uint8_t chunk[256];
        ssize_t n;
        while ((n = recv(fd_, chunk, sizeof chunk, 0)) > 0) {
        }
        return n == 0;
    }

  private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace nxbtest
