#pragma once
// One non-blocking stream socket with its own input and output buffers, so that the core never
// waits for a single peer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/receive_buffer.h"

namespace nxb {

class StreamConnection {
  public:
    explicit StreamConnection(int fd) : fd_(fd) {}
    ~StreamConnection();
    StreamConnection(const StreamConnection&) = delete;
    StreamConnection& operator=(const StreamConnection&) = delete;

    int Fd() const { return fd_; }

    // Reads up to maxBytes that are waiting; descriptors that come along are collected when
    // asked for, else closed. False when the peer has closed or the socket failed (bytes read
    // before that are kept).
    bool Read(size_t maxBytes, bool collectDescriptors) {
        return input_.ReadFrom(fd_, maxBytes, collectDescriptors);
    }

    const uint8_t* Input() const { return input_.Data(); }
    size_t InputSize() const { return input_.Size(); }
    platform::FrameAt FrontFrame(const wire::FrameFormat& format) const {
        return input_.Front(format);
    }
    void Consume(size_t n) { input_.Consume(n); }
    std::vector<int> TakeDescriptors() { return input_.TakeDescriptors(); }
    size_t PendingDescriptors() const { return input_.PendingDescriptors(); }

    // Sends what the socket takes now and queues the rest, which Flush() sends once the socket
    // has room. False when the socket failed.
    bool Send(const uint8_t* data, size_t size);
    // Sends queued bytes. False when the socket failed.
    bool Flush();
    // Bytes queued and not sent yet.
    size_t QueuedOutput() const { return output_.size() - outputStart_; }

  private:
    void DropSentOutput();

    int fd_;
    platform::ReceiveBuffer input_;
    std::vector<uint8_t> output_;
    size_t outputStart_ = 0;
};

}  // namespace nxb
