/*
 * Binds a UNIX stream socket at a path and, on a worker thread, accepts one connection, runs the
 * test's script on it and closes it. The destructor shuts down the listener so that a pending
 * accept returns, then joins the thread.
 */
#include "scripted_peer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

int Listen(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Longer paths are cut to fit sun_path.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

ScriptedPeer::ScriptedPeer(const std::string& path, std::function<void(int fd)> script)
    : listener_(Listen(path)) {
    worker_ = std::thread([this, script] {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        script(fd);
        close(fd);
    });
}

ScriptedPeer::~ScriptedPeer() {
    shutdown(listener_, SHUT_RDWR);
    worker_.join();
    close(listener_);
}

}  // namespace testsupport
