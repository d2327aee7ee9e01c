/*
 * Implements the raw test client, which speaks the device frame format over a Unix stream socket,
 * and the raw monitor that hands the core a shared trace buffer. Each request is four
 * little-endian words (code, claimed input length, actual input size, output length) followed by
 * the input, with descriptors sent alongside when given. Each reply is read back as a three-word
 * header and then as many data bytes as its third word says. The monitor creates a size-sealed
 * memfd and an eventfd and registers both through a device. It then alternates WaitReady and Take,
 * and each Take reads the half named by current_ before switching to the other half.
 */
#include "raw_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nxbtest {
namespace {

// Its own copy on purpose, as the control codes in raw_device.h.
constexpr size_t kBufferBytes = 65536;
// The buffer is split into two halves of 32768 bytes; each Take reads exactly one of them.
constexpr size_t kHalf = kBufferBytes / 2;

// Least significant byte first: 0x01020304 appends 04 03 02 01.
void Put(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) Put(&b, w);
    return b;
}

uint32_t WordAt(const Bytes& data, size_t index) {
    const size_t at = index * 4;
    // A word that runs past the end returns a marker instead of reading out of bounds: index 2 of
    // 10 bytes needs bytes 8 to 11, and 12 > 10.
    if (at + 4 > data.size()) return 0xDEADBEEF;
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

std::string TextAt(const Bytes& data, size_t offset, size_t size) {
    // The text stops at the first NUL or after size bytes, whichever comes first.
    if (offset + size > data.size()) return "<outside the reply>";
    const char* p = reinterpret_cast<const char*>(data.data() + offset);
    return std::string(p, strnlen(p, size));
}

std::unique_ptr<RawDevice> RawDevice::Open(const std::string& path, bool waitForRoom) {
    // Without waitForRoom the socket is non-blocking only while connecting, so a full backlog
    // makes connect fail at once; it is set back to blocking right after.
    const int fd =
        socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (waitForRoom ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy keeps the zeroed last byte, so the path is always terminated, and a longer path is
    // cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    if (!waitForRoom) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<RawDevice>(new RawDevice(fd));
}

RawDevice::~RawDevice() {
    Close();
}

void RawDevice::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool RawDevice::SendBytes(const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and partial
        // sends are resumed from where they stopped.
        const ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

bool RawDevice::SkipBytes(size_t n) {
    uint8_t chunk[65536];
    while (n > 0) {
        const size_t part = std::min(n, sizeof chunk);
        if (!ReadExactly(chunk, part)) return false;
        n -= part;
    }
    return true;
}

bool RawDevice::ReadExactly(uint8_t* p, size_t n) {
    while (n > 0) {
        pollfd pfd{fd_, POLLIN, 0};
        // Each wait for data lasts up to 10 s; a timeout or poll error ends the read with false,
        // and recv returning 0 means the peer closed.
        if (poll(&pfd, 1, 10000) <= 0) return false;
        const ssize_t got = recv(fd_, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

std::optional<Reply> RawDevice::Call(uint32_t code, const Bytes& in, uint32_t outLength,
                                     std::optional<uint32_t> inLength,
                                     const std::vector<int>& descriptors) {
    // The second word can claim a different input length than the bytes actually sent, so a test
    // can present a frame whose header disagrees with its body.
    Bytes frame =
        Words({code, inLength.value_or(uint32_t(in.size())), uint32_t(in.size()), outLength});
    frame.insert(frame.end(), in.begin(), in.end());
    if (descriptors.empty()) {
        if (!SendBytes(frame)) return std::nullopt;
    } else {
        iovec iov{frame.data(), frame.size()};
        // The control buffer has room for four descriptors, while msg_controllen covers only as
        // many as are passed.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
        // The whole frame has to go out in one sendmsg; a short send counts as failure.
        if (sendmsg(fd_, &msg, MSG_NOSIGNAL) != ssize_t(frame.size())) return std::nullopt;
    }
    uint8_t header[12];
    if (!ReadExactly(header, sizeof header)) return std::nullopt;
    const Bytes h(header, header + 12);
    // Header words are ok, error and the data length; the data vector is sized from the third word
    // and then filled exactly.
    Reply reply{WordAt(h, 0), WordAt(h, 1), Bytes(WordAt(h, 2))};
    if (!ReadExactly(reply.data.data(), reply.data.size())) return std::nullopt;
    return reply;
}

bool RawDevice::ClosedByPeer(std::chrono::milliseconds timeout) {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, int(timeout.count())) <= 0) return false;
    uint8_t byte;
    // Readable with recv returning 0 means an orderly close; if a byte of data is waiting instead,
    // the result is false and that byte is consumed.
    return recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
}

RawMonitor::RawMonitor() {
    memfd_ = memfd_create("raw-monitor", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ftruncate(memfd_, kBufferBytes) == 0)
        fcntl(memfd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    void* p = mmap(nullptr, kBufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0);
    buffer_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    eventfd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RawMonitor::~RawMonitor() {
    if (buffer_ != nullptr) munmap(buffer_, kBufferBytes);
    close(memfd_);
    close(eventfd_);
}

std::optional<Reply> RawMonitor::Register(RawDevice& device, Form form) {
    // Only the low 32 bits of the mapping's address go into the record, followed by the buffer
    // size and a third word.
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(buffer_));
    const Bytes record = Words({address, uint32_t(kBufferBytes), 0x104});
    // The two forms expect different reply sizes, 4 bytes for Nt and 12 for Vxd; the memfd and
    // eventfd travel with the request.
    return device.Call(form == Form::Nt ? nt::kRegisterMonitor : vxd::kRegisterMonitor, record,
                       form == Form::Nt ? 4 : 12, std::nullopt, {memfd_, eventfd_});
}

bool RawMonitor::WaitReady(std::chrono::milliseconds timeout) {
    pollfd pfd{eventfd_, POLLIN, 0};
    if (poll(&pfd, 1, int(timeout.count())) <= 0) return false;
    uint64_t value;
    // Reading the eventfd resets its counter, so the next wait wakes only on a new signal.
    return read(eventfd_, &value, sizeof value) == sizeof value;
}

std::optional<std::vector<std::string>> RawMonitor::Take(RawDevice& device, Form form) {
    // The Nt form claims 4 input bytes while sending none; the Vxd form claims the true size of
    // zero.
    const auto reply = form == Form::Nt ? device.Call(nt::kTakeTraceBuffer, {}, 4, 4)
                                        : device.Call(vxd::kTakeTraceBuffer, {}, 4);
    if (!reply || reply->ok != 1) return std::nullopt;
    // current_ 1 reads the first half and 2 the second; the lines are copied out before the flip
    // below.
    const uint8_t* half = buffer_ + (current_ == 1 ? 0 : kHalf);
    std::vector<std::string> lines = BlockLines(half, kHalf);
    current_ = current_ == 1 ? 2 : 1;
    // Only the Vxd form needs an explicit release after the half has been read.
    if (form == Form::Vxd) {
        const auto released = device.Call(vxd::kReleaseTraceBuffer, {}, 0);
        if (!released || released->ok != 1) return std::nullopt;
    }
    return lines;
}

std::vector<std::string> RawMonitor::Collect(RawDevice& device, Form form, size_t count,
                                             std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Whole blocks are appended, so the result can exceed count; it can also fall short when the
    // deadline passes, no event comes or a Take fails.
    while (lines.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReady(left)) break;
        auto block = Take(device, form);
        if (!block) break;
        lines.insert(lines.end(), block->begin(), block->end());
    }
    return lines;
}

std::vector<std::string> BlockLines(const uint8_t* half, size_t size) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A NUL at the start of a line ends the block: "a\0bc\0\0" gives "a" and "bc", with at going
    // 0, 2, 5. A line that runs to the end of the half without a NUL is taken as it is.
    while (at < size && half[at] != 0) {
        const char* line = reinterpret_cast<const char*>(half + at);
        const size_t n = strnlen(line, size - at);
        lines.emplace_back(line, n);
        at += n + 1;
    }
    return lines;
}

}  // namespace nxbtest
