#pragma once
// A module that speaks the module protocol itself, to send what the library never would.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/socket_io.h"
#include "protocol/client_protocol.h"
#include "protocol/trace_ring.h"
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

// A memfd of the given size, sealed as the core asks or not; -1 when that fails.
inline int MakeRingMapping(size_t size, bool sealed) {
    const int fd = memfd_create("raw-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) return -1;
    if (sealed) fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    return fd;
}

// A ring that a raw module hands the core as the library would, kept mapped here so that the
// test can set any word of it, as a module may.
class RawRing {
  public:
    explicit RawRing(RawModule& module) {
        mapping_ = MakeRingMapping(nxb::ring::kFileBytes, true);
        wake_ = eventfd(0, EFD_CLOEXEC);
        if (mapping_ < 0 || wake_ < 0) return;
        void* memory =
            mmap(nullptr, nxb::ring::kFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, mapping_, 0);
        if (memory == MAP_FAILED) return;
        memory_ = static_cast<uint8_t*>(memory);
        std::vector<uint8_t> frame;
        nxb::wire::EncodeAttachRing(&frame);
        const int fds[2] = {mapping_, wake_};
        attached_ = platform::SendWithDescriptors(module.Fd(), frame.data(), frame.size(), fds, 2);
    }
    ~RawRing() {
        if (memory_ != nullptr) munmap(memory_, nxb::ring::kFileBytes);
        if (mapping_ >= 0) close(mapping_);
        if (wake_ >= 0) close(wake_);
    }
    RawRing(const RawRing&) = delete;
    RawRing& operator=(const RawRing&) = delete;

    bool Attached() const { return attached_; }
    // Writes one of a lane's words and signals the ring's event.
    void SetLaneWord(size_t lane, size_t word, uint64_t value) {
        std::memcpy(memory_ + nxb::ring::LaneWordOffset(lane, word), &value, sizeof value);
        const uint64_t one = 1;
        if (write(wake_, &one, sizeof one) != ssize_t(sizeof one)) attached_ = false;
    }

  private:
    int mapping_ = -1;
    int wake_ = -1;
    uint8_t* memory_ = nullptr;
    bool attached_ = false;
};

}  // namespace nxbtest
