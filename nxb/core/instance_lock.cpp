/*
 * Keeps the pid file exclusively flock-ed for as long as the core runs. Acquire opens or creates
 * it with mode 0600, refusing a symbolic link, and reports the pid found in the file when another
 * core holds the lock. WritePid fills the file only after Acquire succeeded. Release unlinks the
 * file before closing it, so the file exists only while some core holds it.
 */
#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nxb {
namespace {

// Reads at most 31 bytes from offset 0 and trims trailing newlines and blanks, so "1234\n" gives
// "1234". An empty file or a failed read gives an empty string.
std::string ReadPid(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string pid(text, n > 0 ? size_t(n) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    return pid;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::Acquire() {
    for (;;) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return "cannot open " + path_ + ": " + std::strerror(errno);
        // LOCK_NB makes a second core fail at once instead of waiting for the first to end.
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const std::string message = errno == EWOULDBLOCK
                                            ? "already running (pid " + ReadPid(fd_) + ")"
                                            : "cannot lock " + path_ + ": " + std::strerror(errno);
            close(fd_);
            fd_ = -1;
            return message;
        }
        // A core that ended between our open and our lock removed the file we hold: lock the
        // file that is there now instead.
        struct stat held {
        }, current{};
        // The path must still name the file whose descriptor is locked, compared by inode and
        // device. If the path was unlinked meanwhile, the loop opens the new file and locks that
        // one.
        if (fstat(fd_, &held) == 0 && stat(path_.c_str(), &current) == 0 &&
            held.st_ino == current.st_ino && held.st_dev == current.st_dev)
            return {};
        close(fd_);
        fd_ = -1;
    }
}

bool InstanceLock::WritePid(pid_t pid) {
    const std::string text = std::to_string(pid) + "\n";
    // Truncating first means a shorter pid leaves no digits of a longer one behind.
    return ftruncate(fd_, 0) == 0 &&
           pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    // The file is unlinked while still locked, so a core that had opened the old file gets the
    // lock only after this and then fails the inode check in Acquire.
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}

}  // namespace nxb
