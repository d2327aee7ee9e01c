// The connection host on its own, with real sockets in a temporary directory: the limit on
// clients, the bound on what a client leaves unread, closing after the last output, and the
// listeners whose clients are served first.
#include "core/connection_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "nxb_fixture.h"

namespace nxbtest {
namespace {

// A port that keeps what each client sent, in the order it was served.
class RecordingPort : public nxb::ClientPort {
  public:
    // Both ports write into one shared list, so a test can see the order in which clients of
    // different listeners were served.
    explicit RecordingPort(std::vector<std::string>* served) : served_(served) {}
    // Copies all buffered input as text, consumes all of it, and records the id and text. It
    // returns false only when a single read holds exactly "bye". The limit test sends "bye" and
    // then expects one client fewer and one Closed call.
    bool TakeInput(uint64_t id, nxb::Client& client) override {
        std::string text(reinterpret_cast<const char*>(client.stream.Input()),
                         client.stream.InputSize());
        client.stream.Consume(client.stream.InputSize());
        ids.push_back(id);
        served_->push_back(text);
        return text != "bye";
    }
    // Always false, so these ports never ask the host to stop reading a client.
    bool InputPaused(uint64_t) const override { return false; }
    // Each closed id is appended. The tests count these to check that both a "bye" and Shutdown
    // reach the port.
    void Closed(uint64_t id) override { closed.push_back(id); }

    // Ids in the order they were served. A test looks them up with Find to check which listener
    // each client came through.
    std::vector<uint64_t> ids;
    std::vector<uint64_t> closed;

  private:
    std::vector<std::string>* served_;
};

int Connect(const std::string& path) {
    // The address is zero-initialised and strncpy copies at most sun_path size minus one, so the
    // path stays NUL-terminated; a longer path would be cut. The 10-second receive timeout makes
    // ClosedByHost's blocking recv return -1 instead of hanging when the host keeps the client
    // open.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Whether the host closed the client (after what it sent): a read that ends, not one that
// times out.
bool ClosedByHost(int fd) {
    // Drains whatever the host sent. The final recv returns 0 on end of stream, or -1 on the
    // 10-second timeout or an error, and only 0 counts as closed.
    char chunk[4096];
    ssize_t n;
    while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
    }
    return n == 0;
}

class ConnectionHostTest : public ::testing::Test {
  protected:
    // Listener "first" gets tag 7 and "second" gets tag 8, and the tests read these back through
    // Find. Only "first" has its last field true, and the priority test expects its clients to be
    // served ahead of those of "second".
    void Start(size_t maxConnections) {
        host_ =
            std::make_unique<nxb::ConnectionHost>(directory_.Directory(), maxConnections, poll_);
        ASSERT_TRUE(poll_.Open());
        ASSERT_EQ(host_->Listen(
                      {{"first", &first_, 7, 4096, true}, {"second", &second_, 8, 4096, false}}),
                  "");
        host_->WatchListeners();
    }
    // One turn of a loop: what is ready is served.
    void Turn() {
        // Waits at most 200 ms for up to 16 ready events, serves them, and then closes the clients
        // that serving marked, such as one that sent "bye".
        epoll_event events[16];
        const int n = poll_.Wait(events, 16, 200);
        ASSERT_GE(n, 0);
        host_->ServeEvents(events, n);
        host_->ClosePending();
    }
    void TurnUntil(size_t connections) {
        // Gives up after 50 turns, which is about 10 s when nothing is ready, and then asserts the
        // count.
        for (int i = 0; i < 50 && host_->ConnectionCount() != connections; ++i) Turn();
        ASSERT_EQ(host_->ConnectionCount(), connections);
    }

    testsupport::TemporaryNxbDirectory directory_;
    nxb::EventPoll poll_;
    std::vector<std::string> served_;
    RecordingPort first_{&served_};
    RecordingPort second_{&served_};
    // Declared last, so it is destroyed first, before the poll and the ports it was given.
    std::unique_ptr<nxb::ConnectionHost> host_;
};

TEST_F(ConnectionHostTest, ClientsBeyondTheLimitAreRefusedUntilAPlaceIsFree) {
    Start(2);
    const int a = Connect(directory_.Path("first"));
    const int b = Connect(directory_.Path("second"));
    TurnUntil(2);
    // The limit of 2 is already reached, so the kernel accepts this connection but the host closes
    // it on the next turn.
    const int refused = Connect(directory_.Path("first"));
    Turn();
    EXPECT_TRUE(ClosedByHost(refused));
    EXPECT_EQ(host_->ConnectionCount(), 2u);

    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    ASSERT_EQ(send(a, "bye", 3, MSG_NOSIGNAL), 3);
    TurnUntil(1);
    EXPECT_EQ(first_.closed.size(), 1u);
    const int c = Connect(directory_.Path("first"));
    TurnUntil(2);
    for (int fd : {a, b, c, refused}) close(fd);
}

TEST_F(ConnectionHostTest, TheFirstListenersClientsAreServedFirst) {
    Start(8);
    // The client of "second" connects and sends first, yet "monitor" from the "first" client must
    // be served before "module". The order therefore comes from the listener, not from connection
    // or send order.
    const int late = Connect(directory_.Path("second"));
    const int early = Connect(directory_.Path("first"));
    TurnUntil(2);
    ASSERT_EQ(send(late, "module", 6, MSG_NOSIGNAL), 6);
    ASSERT_EQ(send(early, "monitor", 7, MSG_NOSIGNAL), 7);
    // A UNIX socket's bytes are in before send returns: one turn sees both.
    Turn();
    EXPECT_EQ(served_, (std::vector<std::string>{"monitor", "module"}));
    ASSERT_EQ(first_.ids.size(), 1u);
    ASSERT_EQ(second_.ids.size(), 1u);
    EXPECT_EQ(host_->Find(first_.ids[0])->tag, 7);
    EXPECT_EQ(host_->Find(second_.ids[0])->tag, 8);
    close(late);
    close(early);
}

TEST_F(ConnectionHostTest, AClientThatLeavesTooMuchUnreadIsRefusedMore) {
    Start(8);
    const int lazy = Connect(directory_.Path("first"));
    TurnUntil(1);
    // On a fresh host the only client has the first connection token.
    const uint64_t id = nxb::ConnectionHost::kFirstConnectionToken;
    ASSERT_NE(host_->Find(id), nullptr);
    const std::vector<uint8_t> chunk(65536, 'x');
    size_t sent = 0;
    // The client never reads, so queued output only grows. The loop sends 64 KiB chunks until Send
    // refuses one. The assertion allows 8 MiB of slack beyond kMaxQueuedOutput and also stops the
    // loop if Send never refuses.
    while (host_->Send(id, chunk)) {
        sent += chunk.size();
        ASSERT_LE(sent, nxb::ConnectionHost::kMaxQueuedOutput + (size_t(8) << 20));
    }
    EXPECT_GT(sent, nxb::ConnectionHost::kMaxQueuedOutput / 2);
    close(lazy);
}

TEST_F(ConnectionHostTest, AClientToCloseAfterItsOutputGetsItAll) {
    Start(8);
    const int fd = Connect(directory_.Path("second"));
    TurnUntil(1);
    const uint64_t id = nxb::ConnectionHost::kFirstConnectionToken;
    const std::vector<uint8_t> big(size_t(1) << 20, 'y');
    ASSERT_TRUE(host_->Send(id, big));
    // The host is to close this client only once all of its queued output has been written.
    host_->CloseAfterOutput(id);
    host_->Watch(id);
    size_t got = 0;
    char chunk[65536];
    // While the host still holds the client, nonblocking reads drain the socket so the host can
    // write more. After the close, blocking reads collect the rest until end of stream, and the
    // total must be the whole 1 MiB.
    for (int i = 0; i < 200 && host_->ConnectionCount() == 1; ++i) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) got += size_t(n);
        Turn();
    }
    ssize_t n;
    while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) got += size_t(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, big.size());
    EXPECT_EQ(host_->ConnectionCount(), 0u);
    close(fd);
}

TEST_F(ConnectionHostTest, ShutdownClosesClientsAndRemovesTheSockets) {
    Start(8);
    const int fd = Connect(directory_.Path("first"));
    TurnUntil(1);
    // Called without any further turn. The client must see end of stream, the port a Closed call,
    // and both socket files must be gone.
    host_->Shutdown();
    EXPECT_TRUE(ClosedByHost(fd));
    EXPECT_EQ(first_.closed.size(), 1u);
    EXPECT_NE(access(directory_.Path("first").c_str(), F_OK), 0);
    EXPECT_NE(access(directory_.Path("second").c_str(), F_OK), 0);
    close(fd);
}

}  // namespace
}  // namespace nxbtest
