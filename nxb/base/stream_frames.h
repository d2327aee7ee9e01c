#pragma once
// Where the next length-prefixed frame of a stream ends: frames arrive in pieces of any size, and
// a length word out of bounds makes the stream unusable before its body is waited for.
#include <cstddef>
#include <cstdint>

#include "base/device_frame.h"
#include "wire/nxb_wire.h"

namespace platform {

enum class FrameState {
    kPartial,  // more bytes are needed
    kWhole,
    kBad,  // the length word is out of bounds
};

struct FrameAt {
    FrameState state = FrameState::kPartial;
    size_t bodyBytes = 0;   // once the header is in
    size_t frameBytes = 0;  // header and body, once the header is in
};

// The frame that starts at data, of which size bytes are in.
inline FrameAt FindFrame(const nxb::wire::FrameFormat& format, const uint8_t* data, size_t size) {
    if (size < format.headerBytes) return {};
    const size_t body = GetWord(data + format.lengthOffset);
    if (body < format.minBody || body > format.maxBody) return {FrameState::kBad, body, 0};
    const size_t frame = format.headerBytes + body;
    return {size >= frame ? FrameState::kWhole : FrameState::kPartial, body, frame};
}

}  // namespace platform
