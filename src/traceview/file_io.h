#pragma once
// Opening and writing the files the user names: the log file and row files.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace traceview {

// Opens path as open(2) does with flags, but gives a descriptor only for a regular file:
// the open never waits for the other end of a FIFO, and a FIFO, a device or a folder is
// closed again at once (-1, errno EINVAL), since a monitor reading /dev/zero or a FIFO would
// never finish. The descriptor blocks as usual. For the files the monitor reads.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

// OpenRegularFile for the files the monitor writes, which may also be devices such as
// /dev/null; only FIFOs and sockets are refused, where writes wait for a reader.
int OpenFileToWrite(const std::string& path, int flags, mode_t mode = 0);

// Whether open(2) may follow the symlink at path. In a sticky folder that everyone may write
// to (/tmp), another user could have put the link there to send our writes into a file of
// ours; like the kernel's protected_symlinks rule, only a link that belongs to us or to the
// folder's owner is followed there (false there when path is no symlink). Elsewhere every
// link is.
bool MayFollowLinkAt(const std::string& path);

// Writes all of bytes, resuming after short writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace traceview
