#pragma once
// One non-blocking stream socket with its own input and output buffers, so that the core never
// waits for a single peer.
#include <cstddef>
#include <cstdint>
#include <vector>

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
    bool Read(size_t maxBytes, bool collectDescriptors);

    const uint8_t* Input() const { return input_.data() + inputStart_; }
    size_t InputSize() const { return inputEnd_ - inputStart_; }
    void Consume(size_t n);
    std::vector<int> TakeDescriptors();
    size_t PendingDescriptors() const { return descriptors_.size(); }

    // Sends what the socket takes now and queues the rest, which Flush() sends once the socket
    // has room. False when the socket failed.
    bool Send(const uint8_t* data, size_t size);
    // Sends queued bytes. False when the socket failed.
    bool Flush();
    // Bytes queued and not sent yet.
    size_t QueuedOutput() const { return output_.size() - outputStart_; }

  private:
    // Sends from data until the socket takes no more; *sent grows by what went out.
    bool SendNow(const uint8_t* data, size_t size, size_t* sent);
    void DropSentOutput();

    int fd_;
    std::vector<uint8_t> input_;  // bytes [inputStart_, inputEnd_) are unread input
    size_t inputStart_ = 0;
    size_t inputEnd_ = 0;
    std::vector<uint8_t> output_;
    size_t outputStart_ = 0;
    std::vector<int> descriptors_;
};

}  // namespace nxb
