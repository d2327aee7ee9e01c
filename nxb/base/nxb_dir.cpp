/*
 * NxbDirectory takes the first non-empty of the two environment settings, else a per-user path
 * under /tmp. PreparePrivateDirectory creates the directory with mode 0700 or accepts an existing
 * one, then checks it with lstat, so a symbolic link is reported rather than followed.
 */
#include "base/nxb_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string NxbDirectory() {
    if (const char* dir = std::getenv("NXB_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/nxb";
    return "/tmp/nxb-" + std::to_string(getuid());
}

std::string PreparePrivateDirectory(const std::string& dir, OpenDirectory open) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot create " + dir + ": " + std::strerror(errno);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return "cannot inspect " + dir + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return dir + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
    if (st.st_uid != getuid()) return dir + " belongs to another user";
    // With no group or other bits it is fine as is. Otherwise kRefuse reports the mode, so st_mode
    // 040755 prints as 0755, and kRestrict sets 0700.
    if ((st.st_mode & 077) == 0) return {};
    if (open == OpenDirectory::kRefuse) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return dir + " is open to other users (mode " + mode + ")";
    }
    if (chmod(dir.c_str(), 0700) != 0)
        return "cannot restrict " + dir + ": " + std::strerror(errno);
    return {};
}

}  // namespace platform
