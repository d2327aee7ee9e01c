/*
 * Opens files only after checking what kind of file the descriptor reached, decides whether a
 * symbolic link in a shared sticky folder may be followed, and writes whole buffers.
 */
#include "traceview/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace traceview {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A bare name lies in the current folder, "/x" gives "/", and "a/b/c" gives "a/b".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSharedStickyFolder(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 &&
           (folder.st_mode & S_IWOTH) != 0;
}

bool IsRegular(mode_t mode) {
    return S_ISREG(mode);
}

bool TakesWritesWithoutReader(mode_t mode) {
    return !S_ISFIFO(mode) && !S_ISSOCK(mode);
}

// Opens without waiting and keeps the descriptor when its file's mode passes wanted.
int OpenFileOfKind(const std::string& path, int flags, mode_t mode, bool (*wanted)(mode_t)) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a peer, and it is cleared again once
    // the kind has passed.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !wanted(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        // A descriptor of the wrong kind reports EINVAL, replacing whatever errno fstat or fcntl
        // left.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    return OpenFileOfKind(path, flags, mode, IsRegular);
}

int OpenFileToWrite(const std::string& path, int flags, mode_t mode) {
    return OpenFileOfKind(path, flags, mode, TakesWritesWithoutReader);
}

bool MayFollowLinkAt(const std::string& path) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
    // Outside a world-writable sticky folder the path is allowed; inside one, it must be a link
    // owned as checked below.
    if (!IsSharedStickyFolder(folder)) return true;
    // Only the link's owner, the folder's owner and root can replace an entry there, so a
    // link that passes stays the one that passed.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    return link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write moves past the bytes already taken and writes the rest, and EINTR retries
        // the same bytes.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace traceview
