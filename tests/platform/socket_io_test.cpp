// The socket layer under the core, the library and the device transport: descriptors that come
// with bytes (taken, closed, too many, cut short), sending to a full or gone peer, and
// connecting by path.
#include "base/socket_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/unix_socket.h"
#include "nxb_fixture.h"
#include "scripted_peer.h"

namespace {

// Pipes whose write ends travel; a read end sees the end of its pipe only once every copy of
// the write end is closed, so it tells whether a receiver leaked the copy it got.
class Pipes {
  public:
    // A pipe that cannot be made is skipped, so WriteEnds may hold fewer than n; tests that need
    // the exact count assert it.
    explicit Pipes(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            int ends[2];
            // Non-blocking read ends let AllEnded and Carries return at once instead of waiting on
            // a pipe still held open.
            if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) continue;
            readEnds_.push_back(ends[0]);
            writeEnds_.push_back(ends[1]);
        }
    }
    ~Pipes() {
        for (int fd : readEnds_) close(fd);
        // CloseWriteEnds clears the list, so write ends a test already closed are not closed twice
        // here.
        CloseWriteEnds();
    }
    Pipes(const Pipes&) = delete;
    Pipes& operator=(const Pipes&) = delete;

    const std::vector<int>& WriteEnds() const { return writeEnds_; }
    void CloseWriteEnds() {
        for (int fd : writeEnds_) close(fd);
        writeEnds_.clear();
    }
    // Whether every pipe has ended: no copy of a write end is open anywhere.
    bool AllEnded() const {
        for (int fd : readEnds_) {
            char byte;
            // read gives 0 only at end of file; a leftover byte gives 1 and a still-open write end
            // gives -1 (nothing to read, non-blocking), both counting as not ended.
            if (read(fd, &byte, 1) != 0) return false;
        }
        return true;
    }
    // Whether a write through received reaches the pipe of the write end sent at index.
    bool Carries(int received, size_t index) const {
        const char byte = 'x';
        char got = 0;
        // The byte reaches readEnds_[index] only if received is a copy of that pipe's write end;
        // otherwise the non-blocking read fails and the result is false.
        return write(received, &byte, 1) == 1 && read(readEnds_[index], &got, 1) == 1 &&
               got == byte;
    }

  private:
    std::vector<int> readEnds_;
    std::vector<int> writeEnds_;
};

class SocketIoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    }
    void TearDown() override {
        for (int fd : ends_)
            if (fd >= 0) close(fd);
    }
    // Sends one byte with fds in one message, bypassing the sender's own limit.
    bool SendRaw(const std::vector<int>& fds) {
        char byte = 'b';
        iovec iov{&byte, 1};
        // CMSG_SPACE pads the descriptors for alignment, so the buffer may be longer than the
        // header's cmsg_len.
        std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        // Sends one SCM_RIGHTS message straight through sendmsg, so more descriptors than
        // kMaxDescriptorsPerMessage reach the socket; MSG_NOSIGNAL turns a gone peer into a failed
        // send instead of a signal.
        return sendmsg(ends_[0], &msg, MSG_NOSIGNAL) == 1;
    }

    // -1 marks an end already closed, which TearDown skips; the full-socket test sets it after
    // closing the peer.
    int ends_[2] = {-1, -1};
};

// Run with and without a list: when none is asked for, the descriptors still arrive with the bytes
// and must be closed inside RecvWithDescriptors, which AllEnded checks.
TEST_F(SocketIoTest, DescriptorsArriveWithTheirBytesOrAreClosed) {
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted ? "asked for" : "not asked for");
        Pipes pipes(2);
        ASSERT_TRUE(platform::SendWithDescriptors(ends_[0], "ab", 2, pipes.WriteEnds().data(), 2));
        char bytes[2];
        std::vector<int> received;
        ASSERT_TRUE(
            platform::RecvWithDescriptors(ends_[1], bytes, 2, wanted ? &received : nullptr));
        EXPECT_EQ(std::string(bytes, 2), "ab");
        ASSERT_EQ(received.size(), wanted ? 2u : 0u);
        for (size_t i = 0; i < received.size(); ++i) {
            EXPECT_TRUE(pipes.Carries(received[i], i)) << "in the order they were sent";
            EXPECT_EQ(fcntl(received[i], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            close(received[i]);
        }
        // Once the test's own write ends are closed, only a received copy left open could keep a
        // pipe from ending.
        pipes.CloseWriteEnds();
        EXPECT_TRUE(pipes.AllEnded()) << "no received descriptor stays open";
    }
}

TEST_F(SocketIoTest, MoreDescriptorsThanAMessageCarriesAreRefusedOrClosed) {
    // Two past the limit, so both the refusal and the closing of the surplus are exercised.
    const size_t tooMany = platform::kMaxDescriptorsPerMessage + 2;
    Pipes pipes(tooMany);
    ASSERT_EQ(pipes.WriteEnds().size(), tooMany);
    EXPECT_FALSE(platform::SendWithDescriptors(ends_[0], "a", 1, pipes.WriteEnds().data(), tooMany))
        << "a sender is refused more";

    // SendRaw gets all of them past the sender's limit, leaving the receiving side to keep the
    // first kMaxDescriptorsPerMessage and close the other two.
    ASSERT_TRUE(SendRaw(pipes.WriteEnds()));
    char byte;
    std::vector<int> received;
    // MSG_DONTWAIT keeps the receive from blocking if the message never arrived.
    ASSERT_EQ(platform::ReceiveSome(ends_[1], &byte, 1, MSG_DONTWAIT, &received), 1);
    ASSERT_EQ(received.size(), platform::kMaxDescriptorsPerMessage);
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_TRUE(pipes.Carries(received[i], i));
        close(received[i]);
    }
    pipes.CloseWriteEnds();
    EXPECT_TRUE(pipes.AllEnded()) << "those beyond the limit are closed, not leaked";
}

// A control buffer laid out by hand, as a careless or broken sender might make it.
class ControlBytes {
  public:
    // One control message claiming cmsg_len claimedLength, with room for the descriptors given.
    void Add(int level, int type, size_t claimedLength, const std::vector<int>& fds) {
        cmsghdr header{};
        header.cmsg_len = claimedLength;
        header.cmsg_level = level;
        header.cmsg_type = type;
        // The header claims claimedLength, but the descriptors written after it and the step to
        // the next message follow the fds actually given, so a false length can be laid out.
        std::memcpy(bytes_ + size_, &header, sizeof header);
        // CMSG_LEN(0) is the aligned header size, where a well-formed message's descriptors begin.
        std::memcpy(bytes_ + size_ + CMSG_LEN(0), fds.data(), sizeof(int) * fds.size());
        // Advancing by the real padded size places a second message where a well-formed one would
        // sit; nothing checks the 256-byte bound, so callers must keep within it.
        size_ += CMSG_SPACE(sizeof(int) * fds.size());
    }
    // The descriptors found when only the first length bytes count (0: all of them).
    std::vector<int> Collected(size_t length = 0) {
        msghdr msg{};
        msg.msg_control = bytes_;
        // A length of 0 counts every built byte; any other value cuts the control data short.
        msg.msg_controllen = length != 0 ? length : size_;
        std::vector<int> fds;
        platform::CollectDescriptors(msg, &fds);
        return fds;
    }

  private:
    // Aligned like a cmsghdr so the CMSG macros read headers from properly aligned memory.
    alignas(cmsghdr) unsigned char bytes_[256] = {};
    size_t size_ = 0;
};

TEST(CollectDescriptorsTest, ReadsOnlyTheDescriptorsTheControlBytesHold) {
    // One header plus two ints: a correct length for two descriptors.
    constexpr size_t kLengthOfTwo = CMSG_LEN(2 * sizeof(int));
    struct Case {
        const char* name;
        void (*build)(ControlBytes&);
        size_t counted;  // the control bytes that count; 0: all that were built
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"one message",
         [](ControlBytes& b) {
             b.Add(SOL_SOCKET, SCM_RIGHTS, kLengthOfTwo, {11, 12});
         },
         0,
         {11, 12}},
        {"two messages",
         [](ControlBytes& b) {
             b.Add(SOL_SOCKET, SCM_RIGHTS, kLengthOfTwo, {11, 12});
             // The second message starts CMSG_SPACE(2 ints) in, so 13 is read after 11 and 12.
             b.Add(SOL_SOCKET, SCM_RIGHTS, CMSG_LEN(sizeof(int)), {13});
         },
         0,
         {11, 12, 13}},
        {"cut short inside its descriptors",
         [](ControlBytes& b) {
             // Claims three descriptors, but only kLengthOfTwo bytes count, so only the two inside
             // them are read.
             b.Add(SOL_SOCKET, SCM_RIGHTS, CMSG_LEN(3 * sizeof(int)), {11, 12, 13});
         },
         kLengthOfTwo,
         {11, 12}},
        {"claiming far more than the buffer holds",
         [](ControlBytes& b) {
             // The claimed length runs past the built bytes; only the descriptors within the
             // buffer are taken.
             b.Add(SOL_SOCKET, SCM_RIGHTS, CMSG_LEN(4096 * sizeof(int)), {11, 12});
         },
         0,
         {11, 12}},
        {"a length shorter than its own header",
         [](ControlBytes& b) {
             // A claimed length smaller than a header makes the message unreadable, so nothing is
             // taken despite the fds written after it.
             b.Add(SOL_SOCKET, SCM_RIGHTS, sizeof(int), {11, 12});
         },
         0,
         {}},
        {"too short for a header",
         [](ControlBytes& b) {
             // The buffer holds a valid message, but fewer counted bytes than one cmsghdr leave no
             // header to read.
             b.Add(SOL_SOCKET, SCM_RIGHTS, kLengthOfTwo, {11, 12});
         },
         sizeof(cmsghdr) - 1,
         {}},
        {"credentials, no descriptors",
         [](ControlBytes& b) {
             // SCM_CREDENTIALS at SOL_SOCKET is not SCM_RIGHTS, so its payload is not read as
             // descriptors.
             b.Add(SOL_SOCKET, SCM_CREDENTIALS, kLengthOfTwo, {11, 12});
         },
         0,
         {}},
        {"another level",
         [](ControlBytes& b) {
             // SCM_RIGHTS counts only at level SOL_SOCKET.
             b.Add(IPPROTO_IP, SCM_RIGHTS, kLengthOfTwo, {11, 12});
         },
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlBytes control;
        c.build(control);
        EXPECT_EQ(control.Collected(c.counted), c.expected);
    }
}

TEST_F(SocketIoTest, SendingStopsAtAFullSocketAndFailsAtAGoneOne) {
    // Non-blocking, so a full socket makes SendAvailable return what fit instead of waiting for
    // room.
    ASSERT_EQ(fcntl(ends_[0], F_SETFL, O_NONBLOCK), 0);
    // 16 MiB, which the test expects to exceed what the pair buffers unread.
    const std::vector<uint8_t> bytes(size_t(16) << 20, 'x');
    size_t sent = 0;
    EXPECT_TRUE(platform::SendAvailable(ends_[0], bytes.data(), bytes.size(), &sent));
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, bytes.size()) << "the socket took what it had room for, without waiting";
    const size_t before = sent;
    // Nothing reads the other end, so the second call adds nothing and sent stays at its value
    // from the first.
    EXPECT_TRUE(platform::SendAvailable(ends_[0], bytes.data(), bytes.size(), &sent));
    EXPECT_EQ(sent, before) << "a full socket takes nothing more";

    // Closing the peer makes further sends fail; ends_[1] is set to -1 so TearDown does not close
    // it again.
    close(ends_[1]);
    ends_[1] = -1;
    // A SIGPIPE here would end the test process by default, so passing shows the send asks for
    // none.
    EXPECT_FALSE(platform::SendAvailable(ends_[0], bytes.data(), bytes.size(), &sent))
        << "a gone peer fails the send (and raises no SIGPIPE)";
}

TEST(ConnectTrustedStreamTest, TellsTheStepThatFailed) {
    testsupport::TemporaryNxbDirectory dir;
    const int listener = testsupport::Listen(dir.Path("listening"));
    ASSERT_GE(listener, 0);
    struct Case {
        const char* name;
        std::string path;
        platform::ConnectFailure failure;
        int error;
    };
    // sun_path's size in 'p's plus the directory prefix cannot fit in sun_path, so the connect
    // fails at the path step with ENAMETOOLONG before any socket is tried.
    const Case cases[] = {
        {"path too long", dir.Path(std::string(sizeof(sockaddr_un::sun_path), 'p')),
         platform::ConnectFailure::kPathTooLong, ENAMETOOLONG},
        {"no socket", dir.Path("missing"), platform::ConnectFailure::kNotConnected, ENOENT},
        {"a socket of this user", dir.Path("listening"), platform::ConnectFailure::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ConnectedStream connected = platform::ConnectTrustedStream(c.path);
        EXPECT_EQ(connected.failure, c.failure);
        EXPECT_EQ(connected.error, c.error);
        // A descriptor comes back exactly when no step failed.
        EXPECT_EQ(connected.fd >= 0, c.failure == platform::ConnectFailure::kNone);
        if (connected.fd < 0) continue;
        // The listening end belongs to this same test process, so its peer should pass the trust
        // check.
        EXPECT_TRUE(platform::PeerIsTrusted(connected.fd));
        EXPECT_EQ(fcntl(connected.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        // The connection is never accepted; closing both sides here is all the clean-up needed.
        close(connected.fd);
    }
    close(listener);
}

}  // namespace
