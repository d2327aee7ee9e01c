#pragma once
// Where the NXB core keeps its sockets and pid file:
// $NXB_DIR if set, else $XDG_RUNTIME_DIR/nxb, else /tmp/nxb-<uid>.
#include <string>

namespace platform {

std::string NxbDirectory();
// What PreparePrivateDirectory does with a directory of this user that others may enter.
enum class OpenDirectory {
    kRestrict,  // takes the access of others away
    kRefuse,    // fails: others may have left files in it already
};

// Creates the directory with mode 0700 if missing and checks that it is a directory (not a
// symbolic link) owned by this user with no access for others. Returns an empty string when
// fine, else a message that names the directory and the problem.
std::string PreparePrivateDirectory(const std::string& dir,
                                    OpenDirectory open = OpenDirectory::kRestrict);

inline constexpr const char* kNtSocketName = "NXB";
inline constexpr const char* kVxdSocketName = "NXB.VXD";
inline constexpr const char* kClientSocketName = "clients";
inline constexpr const char* kPidFileName = "nxbcored.pid";

}  // namespace platform
