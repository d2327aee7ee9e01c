#pragma once
// The input of a non-blocking stream socket, kept until whole frames are taken from its front,
// with the descriptors that came along.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream_frames.h"

namespace platform {

class ReceiveBuffer {
  public:
    ReceiveBuffer() = default;
    ~ReceiveBuffer();
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    // Reads up to maxBytes that wait on fd, never waiting; descriptors that come along are kept
    // when asked for, else closed. False when the peer has closed or the socket failed (bytes
    // read before that are kept).
    bool ReadFrom(int fd, size_t maxBytes, bool collectDescriptors);

    const uint8_t* Data() const { return bytes_.data() + start_; }
    size_t Size() const { return end_ - start_; }
    FrameAt Front(const nxb::wire::FrameFormat& format) const {
        return FindFrame(format, Data(), Size());
    }
    void Consume(size_t n);

    std::vector<int> TakeDescriptors();
    size_t PendingDescriptors() const { return descriptors_.size(); }

  private:
    void MakeRoom(size_t n);

    std::vector<uint8_t> bytes_;  // bytes [start_, end_) are unread input
    size_t start_ = 0;
    size_t end_ = 0;
    std::vector<int> descriptors_;
};

}  // namespace platform
