/*
 * Serves the monitor's device requests. ServeFrames decodes each whole frame and hands it to
 * DeviceRequests, then encodes the reply and either sends it or lets the switch acknowledgements
 * hold it until modules have applied their switches. While a reply is held, input on that
 * connection pauses; Answer or Refuse later sends it and resumes serving. RequestCame and
 * ServeRequest let the loop read the monitor's socket early and serve it before other events.
 */
#include "core/monitor_port.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "base/device_frame.h"

namespace nxb {
namespace {

// Header carries ok as 1 or 0, the error only when not ok, and the data length; a refusal thus
// encodes as 0, kErrorRemoteFailed, 0 with no data bytes after the header.
std::vector<uint8_t> ReplyFrame(const DeviceReply& reply) {
    std::vector<uint8_t> bytes(platform::kReplyHeaderBytes + reply.data.size());
    platform::ReplyHeader{reply.ok ? 1u : 0u, reply.ok ? 0u : reply.error,
                          uint32_t(reply.data.size())}
        .Encode(bytes.data());
    if (!reply.data.empty())
        std::memcpy(bytes.data() + platform::kReplyHeaderBytes, reply.data.data(),
                    reply.data.size());
    return bytes;
}

}  // namespace

MonitorPort::MonitorPort(ModuleTable& modules, HalfWriter& halves, Connections& connections,
                         SwitchAcknowledgements& switches, BlockFiller& filler)
    : requests_(modules, halves),
      halves_(halves),
      connections_(connections),
      switches_(switches),
      filler_(filler) {}

bool MonitorPort::TakeInput(uint64_t id, Client& client) {
    return ServeFrames(id, client);
}

void MonitorPort::Closed(uint64_t id) {
    requests_.ConnectionClosed(id);
    switches_.DeviceGone(id);
}

// Answers the whole frames that are in; a switch that modules must apply first holds the rest
// back until its reply has gone. A frame that is too large or cut off ends this connection only.
bool MonitorPort::ServeFrames(uint64_t id, Client& client) {
    StreamConnection& stream = client.stream;
    while (!switches_.Awaiting(id)) {
        const platform::FrameAt frame = stream.FrontFrame(wire::kDeviceRequestFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) break;
        const auto header = platform::RequestHeader::Decode(stream.Input());
        std::vector<int> descriptors = stream.TakeDescriptors();
        // Noting starts before Handle so that the switches this very request makes are the ones
        // HoldUntilApplied later waits for.
        switches_.NoteSwitchedModules();
        // Snapshot so that a request that took a half is noticed and the next block is filled once
        // its reply is out.
        const uint64_t halvesTaken = halves_.HalvesTaken();
        const DeviceReply reply =
            requests_.Handle(id, DeviceForm(client.tag), header,
                             stream.Input() + wire::kRequestHeaderBytes, &descriptors);
        // Descriptors the handler left non-negative were not taken by it and are closed here, so
        // that they are not held open.
        for (int fd : descriptors)
            if (fd >= 0) close(fd);
        std::vector<uint8_t> bytes = ReplyFrame(reply);
        // Consumed before a possible hold, so the frames behind it stay queued for Answer to
        // serve.
        stream.Consume(frame.frameBytes);
        if (!switches_.HoldUntilApplied(id, &bytes, reply.everyModule) &&
            !connections_.Send(id, bytes))
            return false;
        if (halves_.HalvesTaken() != halvesTaken) filler_.FillNextBlock();
    }
    return true;
}

void MonitorPort::Answer(uint64_t device, const std::vector<uint8_t>& reply) {
    Client* client = connections_.Find(device);
    if (client == nullptr) return;
    // The held reply goes first, then the frames that waited behind it. On failure the close is
    // deferred to the end of the turn, so that no caller loses the connection midway.
    if (!connections_.Send(device, reply) || !ServeFrames(device, *client)) {
        connections_.CloseLater(device);
        return;
    }
    // The connection is no longer paused, so its input is watched again.
    connections_.Watch(device);
}

void MonitorPort::Refuse(uint64_t device) {
    Answer(device, ReplyFrame({false, wire::kErrorRemoteFailed, {}}));
}

// Not while a reply of the monitor waits for modules: its requests are answered in order.
bool MonitorPort::RequestCame() {
    const uint64_t id = requests_.MonitorConnection();
    Client* client = connections_.Find(id);
    if (client == nullptr || switches_.Awaiting(id)) return false;
    const bool alive = client->Read();
    // With the socket open but only part of a frame in, nothing can be served yet; the bytes stay
    // in the stream. A closed socket still counts, so that ServeInput handles its end.
    if (alive && client->stream.FrontFrame(wire::kDeviceRequestFrame).state ==
                     platform::FrameState::kPartial)
        return false;
    request_ = id;
    alive_ = alive;
    return true;
}

void MonitorPort::ServeRequest() {
    // Cleared on the way, so a second call in the same turn serves nothing.
    const uint64_t id = std::exchange(request_, 0);
    if (id != 0) connections_.ServeInput(id, alive_);
}

}  // namespace nxb
