// The socket device against a scripted peer on a socket in a temporary NXB directory: open
// errors, the frames of a call, the descriptors of RegisterMonitor, and closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/device_frame.h"
#include "base/event.h"
#include "base/shared_memory.h"
#include "base/socket_io.h"
#include "nxb_fixture.h"
#include "platform/device.h"
#include "scripted_peer.h"

namespace {

using platform::ControlReply;
using testsupport::Listen;
using testsupport::ScriptedPeer;

// One request frame as the peer received it: the decoded header, the inBytes bytes that follow it,
// and the descriptors that came with the header.
struct Request {
    platform::RequestHeader header;
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
};

// Reads the fixed-size header first, collecting any descriptors sent with it, then exactly
// header.inBytes more bytes. It returns nullopt when either read fails, as when the monitor has
// closed its end, so peers also call it just to wait for the monitor to go.
std::optional<Request> ReadRequest(int fd) {
    Request r;
    uint8_t header[platform::kRequestHeaderBytes];
    if (!platform::RecvWithDescriptors(fd, header, sizeof header, &r.fds)) return std::nullopt;
    r.header = platform::RequestHeader::Decode(header);
    // The body is sized by inBytes, not inLength: in the call test inLength is 4 while inBytes is
    // 8, and the eight record bytes are what follows the header.
    r.bytes.resize(r.header.inBytes);
    // A header with inBytes of 0 ends the frame, as for the second call of the call test, so
    // nothing more is read.
    if (!r.bytes.empty() && !platform::RecvAll(fd, r.bytes.data(), r.bytes.size()))
        return std::nullopt;
    return r;
}

// Sends a header of ok flag, error code and byte count, then the words as raw bytes. For words {9}
// the frame is kReplyHeaderBytes + 4 bytes long and the header's count is 4.
void WriteReply(int fd, bool ok, uint32_t error, std::vector<uint32_t> words) {
    std::vector<uint8_t> frame(platform::kReplyHeaderBytes + words.size() * 4);
    platform::ReplyHeader{ok ? 1u : 0u, error, uint32_t(words.size() * 4)}.Encode(frame.data());
    if (!words.empty())
        std::memcpy(frame.data() + platform::kReplyHeaderBytes, words.data(), words.size() * 4);
    platform::SendAll(fd, frame.data(), frame.size());
}

// Each test gets a fresh temporary NXB directory in which its peers put their sockets; Open keeps
// only the device and drops the error.
class DeviceSocketTest : public ::testing::Test {
  protected:
    // A name is the device prefix followed by the socket's name in the directory, as the
    // RegisterMonitor cases show with NXB.VXD.
    std::shared_ptr<platform::Device> Open(const std::string& name = "\\\\.\\NXB") {
        return platform::OpenDevice(name).device;
    }
    testsupport::TemporaryNxbDirectory dir;
};

TEST_F(DeviceSocketTest, OpeningFailsWithTheErrorOfItsCause) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string device;
        uint32_t error;
    };
    // NotASocket leaves a plain file at the path; Refused leaves the file of a listener already
    // closed, so the path exists but nobody accepts. Names without the prefix, with a path or
    // empty fail with the same error as a missing socket.
    const std::vector<Case> cases = {
        {"NoSocket", [] {}, "\\\\.\\NXB", 2},
        {"NotASocket", [&] { close(open(dir.Path("NXB").c_str(), O_CREAT | O_WRONLY, 0600)); },
         "\\\\.\\NXB", 50},
        {"Refused", [&] { close(Listen(dir.Path("NXB"))); }, "\\\\.\\NXB", 2},
        {"NoDevicePrefix", [] {}, "NXB", 2},
        {"PathInTheName", [] {}, "\\\\.\\../NXB", 2},
        {"EmptyName", [] {}, "\\\\.\\", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file the previous case prepared, so a case that prepares nothing really finds
        // no socket.
        unlink(dir.Path("NXB").c_str());
        c.prepare();
        const platform::OpenedDevice opened = platform::OpenDevice(c.device);
        EXPECT_EQ(opened.device, nullptr);
        EXPECT_EQ(opened.error, c.error);
    }
}

TEST_F(DeviceSocketTest, AnUnreachableSocketIsAPermissionError) {
    if (geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
    const int listener = Listen(dir.Path("NXB"));
    ASSERT_GE(listener, 0);
    // Mode 0 makes connecting fail its permission check; root bypasses that check, hence the skip
    // above.
    chmod(dir.Path("NXB").c_str(), 0);
    const platform::OpenedDevice opened = platform::OpenDevice("\\\\.\\NXB");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, 5u);
    close(listener);
}

// The peer answers the first call with success and word 9, the second with error 87 and word 2,
// and hands over what it read only after both, so the frames are checked once the calls are done.
TEST_F(DeviceSocketTest, ACallIsOneRequestFrameAndOneReplyFrame) {
    std::promise<std::vector<Request>> seen;
    ScriptedPeer peer(dir.Path("NXB"), [&](int fd) {
        std::vector<Request> requests;
        for (int i = 0; i < 2; ++i) {
            auto r = ReadRequest(fd);
            if (!r) break;
            requests.push_back(*r);
            if (i == 0) WriteReply(fd, true, 0, {9});
            if (i == 1) WriteReply(fd, false, 87, {2});
        }
        seen.set_value(requests);
    });
    auto device = Open();
    ASSERT_NE(device, nullptr);
    const uint32_t record[2] = {7, 0xF0F0};
    uint32_t out = 0;
    // The 9x form passes a length of 4 with the whole record in the buffer.
    ControlReply first = device->Control({6, record, 4, 8, &out, 4});
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.returned, 4u);
    EXPECT_EQ(out, 9u);
    // No input pointer and no input bytes with an inLength of 4: the header still carries 4 while
    // no body follows, as the second request shows.
    ControlReply second = device->Control({0x88882054, nullptr, 4, 0, &out, 4});
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.error, 87u);
    EXPECT_EQ(second.returned, 4u);
    EXPECT_EQ(out, 2u) << "a failed call still hands over what the core returned";

    // Blocks until the peer has read both frames and answered them, so the requests are complete
    // here.
    auto requests = seen.get_future().get();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header.code, 6u);
    EXPECT_EQ(requests[0].header.inLength, 4u);
    EXPECT_EQ(requests[0].header.inBytes, 8u);
    EXPECT_EQ(requests[0].header.outLength, 4u);
    // The expected bytes are the two record words laid out least significant byte first.
    EXPECT_EQ(requests[0].bytes, (std::vector<uint8_t>{7, 0, 0, 0, 0xF0, 0xF0, 0, 0}));
    EXPECT_TRUE(requests[0].fds.empty());
    EXPECT_EQ(requests[1].header.inLength, 4u);
    EXPECT_EQ(requests[1].header.inBytes, 0u);
}

ino_t Inode(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return st.st_ino;
}

// The record is the mapping's address word, its size and an event word: a token from
// VxdTokenForEvent on NXB.VXD, the event's handle on NXB. A registration sends two descriptors;
// code 1 on the NXB socket sends none.
TEST_F(DeviceSocketTest, RegisterMonitorCarriesTheMappingAndTheEvent) {
    struct Case {
        const char* name;
        std::string socket;
        uint32_t code;
        bool vxdToken;
        size_t descriptors;
    };
    const Case cases[] = {
        {"Nt", "NXB", 0x88882044, false, 2},
        {"Vxd", "NXB.VXD", 1, true, 2},
        {"CodeOneOnNt", "NXB", 1, false, 0},  // code 1 is no registration on the NT socket
    };
    // One mapping and one event serve all cases; each case has its own peer and device.
    auto memory = platform::SharedMemory::Create(65536);
    platform::Event event;
    ASSERT_TRUE(memory && event.Valid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<Request> seen;
        ScriptedPeer peer(dir.Path(c.socket), [&](int fd) {
            auto r = ReadRequest(fd);
            WriteReply(fd, true, 0, {0});
            seen.set_value(r ? *r : Request{});
        });
        auto device = Open("\\\\.\\" + c.socket);
        ASSERT_NE(device, nullptr);
        const uint32_t eventWord =
            c.vxdToken ? platform::VxdTokenForEvent(event.Handle()) : event.Handle();
        const uint32_t record[3] = {platform::AddressWord(memory->Data()), 65536, eventWord};
        uint32_t out = 0;
        EXPECT_TRUE(device->Control({c.code, record, 12, 12, &out, 4}).ok);
        Request r = seen.get_future().get();
        ASSERT_EQ(r.fds.size(), c.descriptors);
        if (c.descriptors == 2) {
            // The same inode shows that the peer received the monitor's own mapping.
            EXPECT_EQ(Inode(r.fds[0]), Inode(memory->Descriptor()));
            // Signalling the second descriptor must wake event.Wait, which ties that descriptor to
            // the monitor's event.
            platform::SignalEventDescriptor(r.fds[1]);
            EXPECT_TRUE(event.Wait()) << "the peer signals the monitor's own event";
        }
        for (int fd : r.fds) close(fd);
        // The Nt and CodeOneOnNt cases both use NXB, so the file is removed before the next peer
        // listens there.
        unlink(dir.Path(c.socket).c_str());
    }
}

// 0x1234 is no address of a mapping made here, so the device refuses the call with 87 without
// sending; the first request the peer sees is the following call, which shows that no partial
// frame went out.
TEST_F(DeviceSocketTest, RegisterMonitorWithoutAMappingIsRefusedBeforeSending) {
    std::promise<Request> seen;
    ScriptedPeer peer(dir.Path("NXB"), [&](int fd) {
        auto r = ReadRequest(fd);
        WriteReply(fd, true, 0, {});
        seen.set_value(r ? *r : Request{});
    });
    auto device = Open();
    ASSERT_NE(device, nullptr);
    platform::Event event;
    const uint32_t record[3] = {0x1234, 65536, event.Handle()};
    ControlReply refused = device->Control({0x88882044, record, 12, 12, nullptr, 4});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, 87u);
    EXPECT_TRUE(device->Control({0x88882060, nullptr, 4, 0, nullptr, 4}).ok)
        << "the stream is still in step";
    EXPECT_EQ(seen.get_future().get().header.code, 0x88882060u);
}

TEST_F(DeviceSocketTest, CloseEndsACallInFlightAndEveryLaterCall) {
    std::promise<void> received;
    ScriptedPeer peer(dir.Path("NXB"), [&](int fd) {
        ReadRequest(fd);
        received.set_value();
        char byte;
        while (read(fd, &byte, 1) > 0) {  // never answers; waits for the monitor to go
        }
    });
    auto device = Open();
    ASSERT_NE(device, nullptr);
    auto call = std::async(std::launch::async, [&] {
        return device->Control({0x88882064, nullptr, 4, 0, nullptr, 4});
    });
    // Closing only after the peer has the request makes Close end a call that waits for its reply,
    // not one not yet sent.
    received.get_future().wait();  // the call now waits for its reply
    device->Close();
    // The bound turns a call that Close fails to wake into a failure instead of a hang.
    ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(call.get().ok);
    // Once closed, the device fails every call with kErrorInvalidHandle without a peer.
    ControlReply later = device->Control({0x88882064, nullptr, 4, 0, nullptr, 4});
    EXPECT_FALSE(later.ok);
    EXPECT_EQ(later.error, platform::kErrorInvalidHandle);
}

// The call watches for its reply a moment before it waits: a reply that comes in pieces, while
// it watches or after, is put together; one cut off by the end of the stream fails the call.
TEST_F(DeviceSocketTest, AReplyInPiecesIsPutTogether) {
    using std::chrono::microseconds;
    struct Case {
        size_t firstBytes;  // of the 16 bytes of the reply: its header and one word
        microseconds pause;
        bool hangUp;  // the peer closes after the first piece
    };
    // Split points fall inside the 12-byte header, at its end and inside the word; the short and
    // long pauses let the second piece come while the call still watches or after it waits. The
    // hang-up cases cut the reply after 7 bytes.
    const Case cases[] = {
        {1, microseconds(0), false},      {4, microseconds(100), false},
        {11, microseconds(100), false},   {5, microseconds(50000), false},
        {12, microseconds(50000), false}, {7, microseconds(100), true},
        {7, microseconds(50000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.firstBytes << " bytes first, then a pause of "
                                          << c.pause.count() << " us");
        unlink(dir.Path("NXB").c_str());  // the last case's socket
        ScriptedPeer peer(dir.Path("NXB"), [&](int fd) {
            ReadRequest(fd);
            uint8_t frame[platform::kReplyHeaderBytes + 4];
            platform::ReplyHeader{1, 0, 4}.Encode(frame);
            const uint32_t word = 0x01020304;
            std::memcpy(frame + platform::kReplyHeaderBytes, &word, 4);
            platform::SendAll(fd, frame, c.firstBytes);
            // A sleep this short would last far longer.
            const auto until = std::chrono::steady_clock::now() + c.pause;
            while (std::chrono::steady_clock::now() < until) {
            }
            if (c.hangUp) return;
            platform::SendAll(fd, frame + c.firstBytes, sizeof frame - c.firstBytes);
            // Keeps the connection open after the reply until the monitor goes, so the reply is
            // not followed by end of stream.
            ReadRequest(fd);  // until the monitor goes
        });
        auto device = Open();
        ASSERT_NE(device, nullptr);
        uint32_t out = 0;
        const ControlReply reply = device->Control({0x88882060, nullptr, 4, 0, &out, 4});
        // A reply cut off by the end of the stream fails the call with the same error as a closed
        // device.
        if (c.hangUp) {
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.error, platform::kErrorInvalidHandle);
            continue;
        }
        EXPECT_TRUE(reply.ok);
        EXPECT_EQ(reply.returned, 4u);
        EXPECT_EQ(out, 0x01020304u);
    }
}

// The peer replies with 12 bytes to an output of 4: the call fails without writing past out[0],
// and the connection is gone, so the next call fails with kErrorInvalidHandle.
TEST_F(DeviceSocketTest, AReplyLongerThanTheOutputEndsTheConnection) {
    ScriptedPeer peer(dir.Path("NXB"), [](int fd) {
        ReadRequest(fd);
        WriteReply(fd, true, 0, {1, 2, 3});
        // Waits for another request or for the end of the stream.
        ReadRequest(fd);
    });
    auto device = Open();
    ASSERT_NE(device, nullptr);
    uint32_t out[2] = {0, 0};
    EXPECT_FALSE(device->Control({2, nullptr, 0, 0, out, 4}).ok);
    EXPECT_EQ(out[1], 0u) << "nothing written past the output length";
    EXPECT_EQ(device->Control({2, nullptr, 0, 0, out, 4}).error, platform::kErrorInvalidHandle);
}

}  // namespace
