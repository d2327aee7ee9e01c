#pragma once
// What the NXB fuzz targets share: stopping the run when a property does not hold, copies of
// input bytes whose allocation ends exactly where the bytes end (so that the sanitizer sees
// any read past them), and comparing control messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/stream_frames.h"
#include "protocol/client_protocol.h"

namespace nxb::fuzzing {

// Stops the run with a message when a property does not hold.
inline void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// A heap copy of size bytes, sized exactly (also for size 0).
inline std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* data, size_t size) {
    auto copy = std::make_unique<uint8_t[]>(size);
    if (size > 0) std::memcpy(copy.get(), data, size);
    return copy;
}

inline bool SameControl(const wire::ControlMessage& left, const wire::ControlMessage& right) {
    return left.type == right.type && left.driverId == right.driverId &&
           left.globalDebug == right.globalDebug && left.moduleDebug == right.moduleDebug &&
           left.index == right.index && left.enabled == right.enabled &&
           left.level == right.level && left.parameters[0] == right.parameters[0] &&
           left.parameters[1] == right.parameters[1] && left.parameters[2] == right.parameters[2] &&
           left.reason == right.reason && left.sequence == right.sequence;
}

// The body of the one frame in frame, after checking that a reader finds exactly this frame.
inline std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& frame) {
    const platform::FrameAt found =
        platform::FindFrame(wire::kModuleFrame, frame.data(), frame.size());
    Require(found.state == platform::FrameState::kWhole, "a frame reads as a whole frame");
    Require(found.frameBytes == frame.size(), "the frame header tells the body length");
    return std::vector<uint8_t>(frame.begin() + wire::kFrameHeaderBytes, frame.end());
}

// The message as a module reads it from the frame EncodeControl makes of it.
inline wire::ControlMessage ThroughTheWire(const wire::ControlMessage& message) {
    std::vector<uint8_t> frame;
    wire::EncodeControl(message, &frame);
    const std::vector<uint8_t> encoded = BodyOf(frame);
    auto body = ExactCopy(encoded.data(), encoded.size());
    wire::ControlMessage received;
    Require(wire::DecodeControl(body.get(), encoded.size(), &received),
            "an encoded control decodes");
    return received;
}

}  // namespace nxb::fuzzing
