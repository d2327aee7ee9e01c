/*
 * Builds UNIX socket addresses from paths and connects a blocking stream socket to one. The
 * connection is kept only when SO_PEERCRED shows the peer runs as this user or as root. Each
 * failing step closes the descriptor and reports which step failed, with its errno.
 */
#include "base/unix_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool UnixSocketAddress(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as sun_path is refused.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool PeerIsTrusted(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid() || cred.uid == 0;
}

ConnectedStream ConnectTrustedStream(const std::string& path) {
    sockaddr_un address;
    if (!UnixSocketAddress(path, &address)) return {-1, ConnectFailure::kPathTooLong, ENAMETOOLONG};
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {-1, ConnectFailure::kNoSocket, errno};
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved first because close() may change it.
        const int error = errno;
        close(fd);
        return {-1, ConnectFailure::kNotConnected, error};
    }
    if (!PeerIsTrusted(fd)) {
        close(fd);
        return {-1, ConnectFailure::kUntrustedPeer, EACCES};
    }
    return {fd, ConnectFailure::kNone, 0};
}

}  // namespace platform
