#include "core_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/nxb_dir.h"
#include "base/socket_io.h"
#include "base/stream_frames.h"
#include "base/unix_socket.h"
#include "nxb/nxb.h"

namespace nxb {
namespace {

using namespace std::chrono_literals;

// How much of a full lane the core drains before the writers that wait for room go on: many
// blocks, yet little enough that the slowest monitor frees it well within the bound of a wait.
constexpr size_t kResumeBatchBytes = size_t(256) << 10;

constexpr int kRegistrationTimeoutMs = 5000;

int ConnectSocket(const std::string& directory, std::string* error) {
    const std::string path = directory + "/" + platform::kClientSocketName;
    const platform::ConnectedStream connected = platform::ConnectTrustedStream(path);
    switch (connected.failure) {
        case platform::ConnectFailure::kNone:
            break;
        case platform::ConnectFailure::kPathTooLong:
            *error = "socket path too long: " + path;
            break;
        case platform::ConnectFailure::kNoSocket:
            *error = std::string("socket: ") + std::strerror(connected.error);
            break;
        case platform::ConnectFailure::kNotConnected:
            *error =
                "no NXB core runs in " + directory + " (" + std::strerror(connected.error) + ")";
            break;
        case platform::ConnectFailure::kUntrustedPeer:
            *error = "the NXB core in " + directory + " runs as another user";
            break;
    }
    return connected.fd;
}

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, kRegistrationTimeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Reads the core's answer to the registration.
bool ReadAnswer(int fd, wire::ControlMessage* answer) {
    uint8_t header[wire::kFrameHeaderBytes];
    if (!WaitReadable(fd) || !platform::RecvAll(fd, header, sizeof header)) return false;
    const platform::FrameAt frame = platform::FindFrame(wire::kModuleFrame, header, sizeof header);
    if (frame.state == platform::FrameState::kBad) return false;
    std::vector<uint8_t> body(frame.bodyBytes);
    return WaitReadable(fd) && platform::RecvAll(fd, body.data(), body.size()) &&
           wire::DecodeControl(body.data(), body.size(), answer);
}

// Sends the definition and reads the answer; NXB_OK when the core took the module.
int Register(int fd, const wire::ModuleDefinition& definition, wire::ControlMessage* answer,
             std::string* error) {
    std::vector<uint8_t> frame;
    wire::EncodeRegister(definition, &frame);
    if (!platform::SendAll(fd, frame.data(), frame.size()) || !ReadAnswer(fd, answer)) {
        *error = "the NXB core did not answer the registration";
        return NXB_E_UNAVAILABLE;
    }
    if (answer->type == wire::MessageType::Registered) return NXB_OK;
    *error = answer->type == wire::MessageType::Refused
                 ? "the NXB core refused the module: " + answer->reason
                 : "unexpected answer from the NXB core";
    return NXB_E_REFUSED;
}

// Makes the ring and hands its mapping and event to the core.
int AttachRing(int fd, int32_t utcOffset, std::unique_ptr<platform::SharedMemory>* memory,
               int* wake, std::string* error) {
    *memory = platform::SharedMemory::Create(ring::kFileBytes);
    *wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!*memory || *wake < 0) {
        *error = std::string("cannot make the trace ring: ") + std::strerror(errno);
        return NXB_E_UNAVAILABLE;
    }
    ring::InitRing((*memory)->Data(), utcOffset);
    std::vector<uint8_t> frame;
    wire::EncodeAttachRing(&frame);
    const int fds[2] = {(*memory)->Descriptor(), *wake};
    if (!platform::SendWithDescriptors(fd, frame.data(), frame.size(), fds, 2)) {
        *error = "the NXB core did not take the trace ring";
        return NXB_E_UNAVAILABLE;
    }
    return NXB_OK;
}

}  // namespace

int CoreLink::Open(const wire::ModuleDefinition& definition, std::unique_ptr<CoreLink>* link,
                   std::string* error) {
    const int fd = ConnectSocket(platform::NxbDirectory(), error);
    if (fd < 0) return NXB_E_UNAVAILABLE;
    wire::ControlMessage answer;
    int result = Register(fd, definition, &answer, error);
    std::unique_ptr<platform::SharedMemory> memory;
    int wake = -1;
    if (result == NXB_OK) result = AttachRing(fd, answer.utcOffset, &memory, &wake, error);
    if (result != NXB_OK) {
        if (wake >= 0) close(wake);
        close(fd);
        return result;
    }
    link->reset(new CoreLink(fd, std::move(memory), wake, answer));
    return NXB_OK;
}

CoreLink::CoreLink(int fd, std::unique_ptr<platform::SharedMemory> memory, int ringWake,
                   const wire::ControlMessage& registered)
    : fd_(fd), memory_(std::move(memory)), ringWake_(ringWake), registered_(registered) {
    static const bool fenceable = ring::RegisterForReaderFences();
    lanes_.reserve(ring::kLanes);
    for (size_t lane = 0; lane < ring::kLanes; ++lane)
        lanes_.emplace_back(memory_->Data(), lane, ringWake_, fenceable);
    // The first lane is large, and nearly every module's first thread writes it: making it
    // resident here keeps that cost out of a trace call.
    Prefault(0);
}

CoreLink::~CoreLink() {
    Close();
    close(ringWake_);
}

void CoreLink::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// A full lane is waited for up to the bound the core gave (the core drains the lanes as fast as
// the monitor takes blocks); past the bound the line is dropped and counted. A bound that ran out
// is not waited for again until the lane takes a line, so that a stalled monitor costs each call
// no wait.
void CoreLink::Write(size_t lane, std::string_view head, std::string_view stamp,
                     std::string_view text, std::chrono::milliseconds wait) {
    if (!resident_[lane].load(std::memory_order_relaxed)) Prefault(lane);
    if (lanes_[lane].TryWrite(head, stamp, text, ring::LaneBytes(lane))) {
        std::atomic<bool>& overflowing = overflowing_[lane];
        if (overflowing.load(std::memory_order_relaxed))
            overflowing.store(false, std::memory_order_relaxed);
        return;
    }
    if (!WaitAndWrite(lane, head, stamp, text, wait)) lanes_[lane].CountLost();
}

// A lane's pages would otherwise be faulted in one by one by its first lines, each fault costing
// the trace call that met it more than the call itself. One request makes them all resident at
// once, for a lane of 1 MiB in a fraction of a millisecond; a kernel without it leaves the faults
// to the lines.
void CoreLink::Prefault(size_t lane) {
    resident_[lane].store(true, std::memory_order_relaxed);
    (void)madvise(memory_->Data() + ring::LaneDataOffset(lane), ring::LaneBytes(lane),
                  MADV_POPULATE_WRITE);
}

// Waiting writers go on once a batch of space is free, not for every block the monitor takes.
bool CoreLink::WaitAndWrite(size_t lane, std::string_view head, std::string_view stamp,
                            std::string_view text, std::chrono::milliseconds wait) {
    const size_t limit = ring::LaneBytes(lane);
    ring::LaneWriter& writer = lanes_[lane];
    std::atomic<bool>& overflowing = overflowing_[lane];
    if (overflowing.load(std::memory_order_relaxed) || wait == 0ms) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const size_t bytes = head.size() + stamp.size() + text.size() + 1;
    while (writer.WaitForRoom(bytes, limit - kResumeBatchBytes, deadline))
        if (writer.TryWrite(head, stamp, text, limit)) return true;
    overflowing.store(true, std::memory_order_relaxed);
    return false;
}

// The shared lane's count takes them: its writers add to it atomically, as this does.
void CoreLink::AddLost(uint64_t lines) {
    lanes_[ring::kSharedLane].CountLost(lines);
}

uint64_t CoreLink::Untaken() const {
    uint64_t lines = 0;
    for (size_t lane = 0; lane < ring::kLanes; ++lane)
        lines += ring::UntakenLines(memory_->Data(), lane);
    return lines;
}

void CoreLink::ReleaseRing() {
    // Failing only costs memory; the mapping stays valid either way.
    (void)fallocate(memory_->Descriptor(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                    off_t(memory_->Size()));
}

}  // namespace nxb
