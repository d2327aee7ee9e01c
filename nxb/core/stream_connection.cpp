#include "core/stream_connection.h"

#include <unistd.h>

#include "base/socket_io.h"

namespace nxb {
namespace {

constexpr size_t kKeptOutputCapacity = size_t(1) << 20;

}  // namespace

StreamConnection::~StreamConnection() {
    close(fd_);
}

bool StreamConnection::Send(const uint8_t* data, size_t size) {
    if (QueuedOutput() == 0) {
        // Nothing waits: the bytes go straight to the socket, and only what it does not take
        // now is copied.
        size_t sent = 0;
        if (!platform::SendAvailable(fd_, data, size, &sent)) return false;
        data += sent;
        size -= sent;
    }
    // Behind bytes already waiting the socket is full: these wait for its room to be reported.
    output_.insert(output_.end(), data, data + size);
    return true;
}

bool StreamConnection::Flush() {
    const bool ok = platform::SendAvailable(fd_, output_.data(), output_.size(), &outputStart_);
    DropSentOutput();
    return ok;
}

// What was sent is freed as it is sent, not only once everything has gone, so that the memory a
// slow reader holds is what it has not read yet. The bytes left move to the front once the sent
// ones are at least as many, which keeps the cost of moving them linear in what is sent.
void StreamConnection::DropSentOutput() {
    if (outputStart_ == output_.size()) {
        output_.clear();
        outputStart_ = 0;
        // A burst to a slow reader leaves a large buffer behind; it goes once it is empty.
        if (output_.capacity() > kKeptOutputCapacity) std::vector<uint8_t>().swap(output_);
    } else if (outputStart_ >= QueuedOutput()) {
        output_.erase(output_.begin(), output_.begin() + long(outputStart_));
        outputStart_ = 0;
    }
}

}  // namespace nxb
