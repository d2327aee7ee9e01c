#pragma once
// The device frames between a monitor and nxbcored (wire/nxb_wire.h), and the u32
// little-endian words they and the module protocol are made of. RegisterMonitor carries two
// descriptors with its request: the mapping, then the event.
#include <cstdint>
#include <cstring>

#include "wire/nxb_wire.h"

namespace platform {

using nxb::wire::kReplyHeaderBytes;
using nxb::wire::kRequestHeaderBytes;

inline void PutWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t GetWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct RequestHeader {
    uint32_t code = 0;
    uint32_t inLength = 0;
    uint32_t inBytes = 0;
    uint32_t outLength = 0;

    void Encode(uint8_t* p) const {
        PutWord(p, code);
        PutWord(p + 4, inLength);
        PutWord(p + 8, inBytes);
        PutWord(p + 12, outLength);
    }
    static RequestHeader Decode(const uint8_t* p) {
        return {GetWord(p), GetWord(p + 4), GetWord(p + 8), GetWord(p + 12)};
    }
};

struct ReplyHeader {
    uint32_t ok = 0;
    uint32_t error = 0;
    uint32_t returned = 0;

    void Encode(uint8_t* p) const {
        PutWord(p, ok);
        PutWord(p + 4, error);
        PutWord(p + 8, returned);
    }
    static ReplyHeader Decode(const uint8_t* p) {
        return {GetWord(p), GetWord(p + 4), GetWord(p + 8)};
    }
};

// The NXB control codes that the transport itself must recognise.
inline constexpr uint32_t kNtRegisterMonitor = nxb::wire::kRegisterMonitorCodes.nt;
inline constexpr uint32_t kVxdRegisterMonitor = nxb::wire::kRegisterMonitorCodes.vxd;

}  // namespace platform
