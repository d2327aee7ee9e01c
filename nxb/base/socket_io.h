#pragma once
// Reads and writes on stream sockets, with descriptor passing (SCM_RIGHTS). The whole-buffer
// calls wait; the others take what the socket has now and never wait. None raises SIGPIPE, and
// a call that a signal interrupts is made again.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The most descriptors one message carries. A sender is refused more; of more that arrive, the
// kernel closes those beyond it.
inline constexpr size_t kMaxDescriptorsPerMessage = 4;

// Write all bytes; false on error or a closed peer.
bool SendAll(int fd, const void* data, size_t size);
// Write all bytes, the first chunk carrying the descriptors.
bool SendWithDescriptors(int fd, const void* data, size_t size, const int* fds, size_t fdCount);
// Read exactly size bytes; false on error or end of stream before that.
bool RecvAll(int fd, void* data, size_t size);
// Read exactly size bytes, collecting descriptors that arrive with them (each owned by the
// caller afterwards, close-on-exec set).
bool RecvWithDescriptors(int fd, void* data, size_t size, std::vector<int>* fds);

// Sends bytes [*sent, size) of data until the socket takes no more; *sent grows by what went
// out. False when the socket failed.
bool SendAvailable(int fd, const uint8_t* data, size_t size, size_t* sent);
// One receive of up to size bytes; flags as for recvmsg (MSG_DONTWAIT: never wait). Descriptors
// that come along are appended to *fds (close-on-exec), or closed when fds is null. Returns the
// bytes read, 0 at the end of the stream, or -1 with errno set.
ssize_t ReceiveSome(int fd, void* data, size_t size, int flags, std::vector<int>* fds);

// Appends the descriptors that the SCM_RIGHTS messages of a received msg carry to *fds, reading
// nothing outside its control bytes: a message cut short gives only the descriptors it holds.
void CollectDescriptors(const msghdr& msg, std::vector<int>* fds);

}  // namespace platform
