#pragma once
// Whole-buffer reads and writes on stream sockets, with descriptor passing (SCM_RIGHTS).
#include <cstddef>
#include <vector>

namespace platform {

// Write all bytes; false on error or a closed peer. Never raises SIGPIPE.
bool SendAll(int fd, const void* data, size_t size);
// Write all bytes, the first chunk carrying the descriptors.
bool SendWithDescriptors(int fd, const void* data, size_t size, const int* fds, size_t fdCount);
// Read exactly size bytes; false on error or end of stream before that.
bool RecvAll(int fd, void* data, size_t size);
// Read exactly size bytes, collecting descriptors that arrive with them (each owned by the
// caller afterwards, close-on-exec set).
bool RecvWithDescriptors(int fd, void* data, size_t size, std::vector<int>* fds);

}  // namespace platform
