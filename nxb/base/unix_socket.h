#pragma once
// UNIX stream sockets by path: their address, connecting to one whose owner is trusted, and
// checking who is at the other end of a connection.
#include <sys/un.h>

#include <string>

namespace platform {

// The address of the socket at path; false when the path is too long for one.
bool UnixSocketAddress(const std::string& path, sockaddr_un* address);

// Whether the peer of a connected UNIX socket runs as this user (or root), by SO_PEERCRED.
bool PeerIsTrusted(int fd);

// The step at which connecting failed, so that each caller can tell it in its own terms.
enum class ConnectFailure { kNone, kPathTooLong, kNoSocket, kNotConnected, kUntrustedPeer };

struct ConnectedStream {
    int fd = -1;  // blocking, close-on-exec; -1 on failure
    ConnectFailure failure = ConnectFailure::kNone;
    int error = 0;  // errno of the failed step
};

// Connects to the stream socket at path and keeps the connection only when its peer is trusted:
// the NXB sockets hand over trace buffers and events, which only this user's processes may get.
ConnectedStream ConnectTrustedStream(const std::string& path);

}  // namespace platform
