/*
 * Implements the guard's named objects as files in a private per-user directory: each Open first
 * resolves that directory, then opens or creates the named file in it. NamedMutex and LockFile
 * keep the descriptor and lock through it until destruction closes it. NamedMapping maps the file
 * and closes the descriptor at once, since the mapping stays valid until munmap.
 */
#include "platform/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/nxb_dir.h"

namespace platform {
namespace {

// The open descriptor of the object's file.
korvix::Result<int> OpenObjectFile(const std::string& name) {
    korvix::Result<std::string> dir = NamedObjectDirectory();
    if (!dir) return korvix::Fail(dir.Error());
    const std::string path = *dir + "/" + name;
    // O_NOFOLLOW refuses a symbolic link planted under the name; the 0600 mode applies only when
    // the file is created.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return korvix::Fail("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

}  // namespace

korvix::Result<std::string> NamedObjectDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR falls back to /tmp/korvix-<uid>, e.g. /tmp/korvix-1000.
    std::string dir = runtime != nullptr && *runtime != '\0'
                          ? std::string(runtime)
                          : "/tmp/korvix-" + std::to_string(getuid());
    // An empty problem text means the directory is fit for use.
    std::string problem = PreparePrivateDirectory(dir, OpenDirectory::kRefuse);
    if (!problem.empty()) return korvix::Fail(std::move(problem));
    return dir;
}

korvix::Result<std::unique_ptr<NamedMutex>> NamedMutex::Open(const std::string& name) {
    korvix::Result<int> fd = OpenObjectFile(name);
    if (!fd) return korvix::Fail(fd.Error());
    return std::unique_ptr<NamedMutex>(new NamedMutex(*fd));
}

NamedMutex::~NamedMutex() {
    close(fd_);
}

WaitResult NamedMutex::Wait(int timeoutMs) {
    // flock has no time-out of its own: poll it, briefly, until the deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timeout of 0 or less puts the deadline at or before now, so only one try is made;
    // otherwise tries come about every 5 ms.
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return WaitResult::kAcquired;
        // EINTR is retried like a held lock; any other error ends the wait.
        if (errno != EWOULDBLOCK && errno != EINTR) return WaitResult::kFailed;
        if (std::chrono::steady_clock::now() >= deadline) return WaitResult::kTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void NamedMutex::Release() {
    flock(fd_, LOCK_UN);
}

korvix::Result<std::unique_ptr<NamedMapping>> NamedMapping::Open(const std::string& name,
                                                                 size_t size) {
    korvix::Result<int> fd = OpenObjectFile(name);
    if (!fd) return korvix::Fail(fd.Error());
    struct stat st {};
    bool sized =
        fstat(*fd, &st) == 0 && (st.st_size >= off_t(size) || ftruncate(*fd, off_t(size)) == 0);
    void* p = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0) : MAP_FAILED;
    // errno is saved before close can change it, so the failure names the fstat, ftruncate or mmap
    // error.
    const int mapError = errno;
    close(*fd);
    if (p == MAP_FAILED) return korvix::Fail("cannot map " + name + ": " + std::strerror(mapError));
    return std::unique_ptr<NamedMapping>(new NamedMapping(static_cast<uint8_t*>(p), size));
}

NamedMapping::~NamedMapping() {
    munmap(data_, size_);
}

korvix::Result<std::unique_ptr<LockFile>> LockFile::Open(const std::string& name) {
    korvix::Result<int> fd = OpenObjectFile(name);
    if (!fd) return korvix::Fail(fd.Error());
    return std::unique_ptr<LockFile>(new LockFile(*fd));
}

LockFile::~LockFile() {
    close(fd_);
}

bool LockFile::SetLock(short type, uint64_t offset, uint64_t length) {
    // Open-file-description locks: unlike process-wide POSIX locks they also exclude a
    // second opening inside the same process, and they end when the file is closed.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

bool LockFile::TryLock(uint64_t offset, uint64_t length) {
    return SetLock(F_WRLCK, offset, length);
}

void LockFile::Unlock(uint64_t offset, uint64_t length) {
    SetLock(F_UNLCK, offset, length);
}

size_t LockFile::ReadAt(uint64_t offset, void* data, size_t size) {
    ssize_t n = pread(fd_, data, size, off_t(offset));
    // A read error returns 0, the same as reading past the end.
    return n < 0 ? 0 : size_t(n);
}

bool LockFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    // A short write counts as failure.
    return pwrite(fd_, data, size, off_t(offset)) == ssize_t(size);
}

}  // namespace platform
