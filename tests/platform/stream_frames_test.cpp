// Length-prefixed frames as the core and the library find them in what a stream socket gives:
// frames in pieces of any size, lengths out of bounds, and the end of the stream.
#include "base/stream_frames.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/device_frame.h"
#include "base/receive_buffer.h"
#include "wire/nxb_wire.h"

namespace {

using platform::FrameState;
using Bytes = std::vector<uint8_t>;
namespace wire = nxb::wire;

// A header of kFrameHeaderBytes whose word is the body length, then the body: "abc" gives the 7
// bytes the cases expect.
Bytes ModuleFrame(const std::string& body) {
    Bytes frame(wire::kFrameHeaderBytes + body.size());
    platform::PutWord(frame.data(), uint32_t(body.size()));
    std::copy(body.begin(), body.end(), frame.begin() + wire::kFrameHeaderBytes);
    return frame;
}

Bytes FirstBytes(Bytes bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

Bytes Joined(const Bytes& first, const Bytes& second) {
    Bytes joined(first.size() + second.size());
    // The first copy returns where it ended, which is where the second vector's bytes start.
    std::copy(second.begin(), second.end(), std::copy(first.begin(), first.end(), joined.begin()));
    return joined;
}

// A device request header whose in bytes word is inBytes, followed by present bytes of input.
Bytes DeviceRequest(uint32_t inBytes, size_t present) {
    // Input bytes are filled with 0xAB; only the header is encoded over them, so present can
    // differ from inBytes to make partial frames.
    Bytes frame(wire::kRequestHeaderBytes + present, 0xAB);
    platform::RequestHeader{wire::kCheckVersionCodes.nt, 4, inBytes, 4}.Encode(frame.data());
    return frame;
}

TEST(FindFrameTest, TellsWhetherTheFrontFrameIsPartialWholeOrBad) {
    struct Case {
        const char* name;
        wire::FrameFormat format;
        Bytes input;
        FrameState state;
        size_t frameBytes;
    };
    // A body of exactly kMaxFrameBody must still be whole; one more is bad.
    const Bytes largest = ModuleFrame(std::string(wire::kMaxFrameBody, 'x'));
    Bytes tooLarge(wire::kFrameHeaderBytes);
    // Only a header claiming one byte past the maximum: it must be judged bad from the header
    // alone, before any body comes.
    platform::PutWord(tooLarge.data(), wire::kMaxFrameBody + 1);
    // frameBytes is 0 until the header is readable, then header plus body even if partial: 6 bytes
    // of a "abc" frame give kPartial with 7; an empty module body is bad.
    const Case cases[] = {
        {"nothing yet", wire::kModuleFrame, {}, FrameState::kPartial, 0},
        {"half a header", wire::kModuleFrame, {5, 0}, FrameState::kPartial, 0},
        {"header without all its body", wire::kModuleFrame, FirstBytes(ModuleFrame("abc"), 6),
         FrameState::kPartial, 7},
        {"whole frame", wire::kModuleFrame, ModuleFrame("abc"), FrameState::kWhole, 7},
        {"whole frame and the next begun", wire::kModuleFrame, Joined(ModuleFrame("abc"), {9, 0}),
         FrameState::kWhole, 7},
        {"empty module body", wire::kModuleFrame, ModuleFrame(""), FrameState::kBad, 0},
        {"largest module body", wire::kModuleFrame, largest, FrameState::kWhole, largest.size()},
        {"module body too large, seen before it arrives", wire::kModuleFrame, tooLarge,
         FrameState::kBad, 0},
        {"request without input", wire::kDeviceRequestFrame, DeviceRequest(0, 0),
         FrameState::kWhole, wire::kRequestHeaderBytes},
        {"request with input still coming", wire::kDeviceRequestFrame, DeviceRequest(8, 7),
         FrameState::kPartial, wire::kRequestHeaderBytes + 8},
        {"request with the largest input", wire::kDeviceRequestFrame,
         DeviceRequest(wire::kMaxRequestInBytes, wire::kMaxRequestInBytes), FrameState::kWhole,
         wire::kRequestHeaderBytes + wire::kMaxRequestInBytes},
        {"request with too much input", wire::kDeviceRequestFrame,
         DeviceRequest(wire::kMaxRequestInBytes + 1, 0), FrameState::kBad, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FrameAt found =
            platform::FindFrame(c.format, c.input.data(), c.input.size());
        EXPECT_EQ(found.state, c.state);
        EXPECT_EQ(found.frameBytes, c.frameBytes);
    }
}

// A socket pair whose reading end never waits, as the core's and the library's sockets.
class ReceiveBufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends_), 0);
    }
    void TearDown() override {
        if (ends_[0] >= 0) close(ends_[0]);
        close(ends_[1]);
    }
    void Write(const Bytes& bytes, size_t from, size_t to) {
        ASSERT_EQ(write(ends_[0], bytes.data() + from, to - from), ssize_t(to - from));
    }
    // Reads what waits and takes every whole frame's body; false when a frame is bad.
    bool ReadAndTake(platform::ReceiveBuffer& buffer, std::vector<std::string>* bodies) {
        // True means the read saw no end of stream; frames are then taken until the front one is
        // partial or bad.
        EXPECT_TRUE(buffer.ReadFrom(ends_[1], 4096, false));
        for (;;) {
            const platform::FrameAt frame = buffer.Front(wire::kModuleFrame);
            if (frame.state == FrameState::kBad) return false;
            if (frame.state == FrameState::kPartial) return true;
            const auto* body =
                reinterpret_cast<const char*>(buffer.Data()) + wire::kFrameHeaderBytes;
            bodies->emplace_back(body, frame.bodyBytes);
            // Dropping the whole front frame moves the next frame to the front for the next Front
            // call.
            buffer.Consume(frame.frameBytes);
        }
    }

    int ends_[2] = {-1, -1};
};

TEST_F(ReceiveBufferTest, FramesSplitAtAnyByteArriveWholeAndInOrder) {
    const Bytes stream = Joined(ModuleFrame("first"), ModuleFrame("the second frame"));
    const std::vector<std::string> expected = {"first", "the second frame"};
    // Every split from 0 to the full length, so a cut inside a header, inside a body and between
    // frames are each tried, along with the empty first write.
    for (size_t split = 0; split <= stream.size(); ++split) {
        SCOPED_TRACE("split after byte " + std::to_string(split));
        platform::ReceiveBuffer buffer;
        std::vector<std::string> bodies;
        Write(stream, 0, split);
        ASSERT_TRUE(ReadAndTake(buffer, &bodies));
        Write(stream, split, stream.size());
        ASSERT_TRUE(ReadAndTake(buffer, &bodies));
        EXPECT_EQ(bodies, expected);
        // Both frames taken and consumed leave an empty buffer whatever the split.
        EXPECT_EQ(buffer.Size(), 0u) << "nothing is left behind";
    }
}

TEST_F(ReceiveBufferTest, FramesThatComeAByteAtATimeArriveWhole) {
    const Bytes stream = ModuleFrame("one byte at a time");
    platform::ReceiveBuffer buffer;
    std::vector<std::string> bodies;
    // The body must not appear until its last byte arrives, so bodies stays empty through every
    // earlier write.
    for (size_t at = 0; at < stream.size(); ++at) {
        EXPECT_TRUE(bodies.empty());
        Write(stream, at, at + 1);
        ASSERT_TRUE(ReadAndTake(buffer, &bodies));
    }
    EXPECT_EQ(bodies, std::vector<std::string>{"one byte at a time"});
}

TEST_F(ReceiveBufferTest, TheEndOfTheStreamKeepsWhatCameBeforeIt) {
    const Bytes stream = ModuleFrame("cut short");
    platform::ReceiveBuffer buffer;
    // A read with nothing waiting and the peer still open succeeds; only the end of the stream
    // makes ReadFrom false.
    EXPECT_TRUE(buffer.ReadFrom(ends_[1], 4096, false)) << "nothing waits: the peer is still there";
    Write(stream, 0, 6);
    close(ends_[0]);
    ends_[0] = -1;
    // The first read after the close still returns the 6 bytes written before it; the next sees
    // the end.
    EXPECT_TRUE(buffer.ReadFrom(ends_[1], 4096, false));
    EXPECT_FALSE(buffer.ReadFrom(ends_[1], 4096, false)) << "the peer has closed";
    // The 6 bytes, a header and part of the body, stay buffered and still read as a partial frame.
    EXPECT_EQ(buffer.Size(), 6u);
    EXPECT_EQ(buffer.Front(wire::kModuleFrame).state, FrameState::kPartial);
}

}  // namespace
