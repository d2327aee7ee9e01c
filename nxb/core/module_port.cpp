/*
 * Serves each module's connection. Frames read off its stream become a registration, an
 * acknowledgement of a switch, or a ring attachment, and replies go back through Send. Between
 * NoteSwitchedModules and HoldUntilApplied, each connection sent a debug or category change, or a
 * proxy sent an action, is noted once. HoldUntilApplied then sends each noted connection a sync
 * with a new sequence and parks the device's reply in switches_. Acknowledgements, refusals,
 * closures or expiry finish the wait, and Answer hands the result to replies_, which AnswerTo must
 * have set.
 */
#include "core/module_port.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/device_frame.h"
#include "core/import_feed.h"

namespace nxb {
namespace {

// In the dropping mode a trace call never waits for room: a lane that is full counts the line as
// lost at once, so that a monitor that cannot keep up never slows the traced program.
constexpr std::chrono::milliseconds kDropModeWait{0};

}  // namespace

// The table sends its control messages through this port's Send, as its ModuleEvents.
ModulePort::ModulePort(Connections& connections, ModuleRings& rings, LocalClock& clock,
                       const CoreOptions& options)
    : connections_(connections), rings_(rings), clock_(clock), options_(options), modules_(*this) {}

bool ModulePort::TakeInput(uint64_t id, Client& client) {
    StreamConnection& stream = client.stream;
    // Whole frames are taken until only a partial one is left; a bad frame, or one TakeFrame
    // rejects, returns false at once.
    for (;;) {
        const platform::FrameAt frame = stream.FrontFrame(wire::kModuleFrame);
        if (frame.state == platform::FrameState::kBad) return false;
        if (frame.state == platform::FrameState::kPartial) break;
        const uint8_t* body = stream.Input() + wire::kFrameHeaderBytes;
        if (!TakeFrame(id, stream, body, frame.bodyBytes)) return false;
        // The frame is consumed only after TakeFrame, because body points into the stream's input.
        stream.Consume(frame.frameBytes);
    }
    // Descriptors belong to the frame they came with; once every frame is taken, those left
    // came with a frame that takes none.
    if (stream.InputSize() == 0)
        for (int fd : stream.TakeDescriptors()) close(fd);
    return true;
}

bool ModulePort::TakeFrame(uint64_t id, StreamConnection& stream, const uint8_t* body,
                           size_t size) {
    // The first frame from a connection creates its entry here.
    Module& module = clients_[id];
    // A refused connection's frames are consumed and ignored until it closes.
    if (module.refused) return true;
    const auto type = wire::MessageType(body[0]);
    // Before registration only a Register frame is accepted; any other frame returns false.
    if (module.driverId == 0)
        return type == wire::MessageType::Register && Register(id, module, body, size);
    if (type == wire::MessageType::Applied) {
        uint32_t sequence = 0;
        if (!wire::DecodeApplied(body, size, &sequence)) return false;
        Answer(switches_.Applied(id, sequence));
        return true;
    }
    // An attach frame is the type byte alone, and its two descriptors come with it.
    return type == wire::MessageType::AttachRing && size == 1 && AttachRing(id, module, stream);
}

bool ModulePort::Register(uint64_t id, Module& module, const uint8_t* body, size_t size) {
    wire::ModuleDefinition definition;
    wire::ControlMessage reply;
    if (!wire::DecodeRegister(body, size, &definition)) {
        reply.reason = "malformed registration";
    } else {
        reply.reason = modules_.Add(id, definition, &module.driverId);
    }
    // An empty reason from the table means the module was added.
    if (reply.reason.empty()) {
        reply.type = wire::MessageType::Registered;
        connections_.Registered(id);
        reply.driverId = module.driverId;
        reply.globalDebug = modules_.GlobalDebug();
        clock_.Now();
        reply.utcOffset = clock_.UtcOffset();
        // The module learns how long a trace call may wait for room: the block time-out in
        // blocking mode, 0 when dropping.
        reply.overflowWaitMs =
            uint32_t((options_.blockOnOverflow ? options_.blockTimeout : kDropModeWait).count());
    } else {
        reply.type = wire::MessageType::Refused;
        module.refused = true;
        connections_.CloseAfterOutput(id);
    }
    // True even on refusal, so the connection stays until the refusal has been sent.
    Send(id, reply);
    return true;
}

// The module's ring: its mapping and its event, the two descriptors of the frame.
bool ModulePort::AttachRing(uint64_t id, const Module& module, StreamConnection& stream) {
    std::vector<int> fds = stream.TakeDescriptors();
    const ModuleEntry* entry = modules_.Find(module.driverId);
    // The descriptors are closed when there are not exactly two or the module's entry is gone.
    if (fds.size() != 2 || entry == nullptr) {
        for (int fd : fds) close(fd);
        return false;
    }
    return rings_.Attach(id, fds[0], fds[1], entry->name);
}

void ModulePort::Closed(uint64_t id) {
    rings_.Leave(id);
    auto it = clients_.find(id);
    if (it != clients_.end()) {
        if (it->second.driverId != 0) modules_.Remove(it->second.driverId);
        clients_.erase(it);
    }
    // A module that leaves has nothing more to apply.
    Answer(switches_.ModuleGone(id));
}

// A proxy's actions too wait for their machine's answer: it may refuse them.
void ModulePort::Send(uint64_t connection, const wire::ControlMessage& message) {
    const bool proxy = IsProxyConnection(connection);
    // A plain connection that is no longer known gets nothing.
    if (!proxy && connections_.Find(connection) == nullptr) return;
    const bool changesSwitches = message.type == wire::MessageType::Debug ||
                                 message.type == wire::MessageType::Category ||
                                 (proxy && message.type == wire::MessageType::Action);
    // Only while noting, and only once per connection, so each gets one sync.
    if (noting_ && changesSwitches &&
        std::find(switched_.begin(), switched_.end(), connection) == switched_.end())
        switched_.push_back(connection);
    if (proxy) {
        if (proxies_ != nullptr) proxies_->Forward(connection, message);
        return;
    }
    std::vector<uint8_t> frame;
    wire::EncodeControl(message, &frame);
    // When the frame cannot be sent, the connection is closed later and is not watched.
    if (!connections_.Send(connection, frame)) {
        connections_.CloseLater(connection);
        return;
    }
    connections_.Watch(connection);
}

void ModulePort::NoteSwitchedModules() {
    noting_ = true;
    switched_.clear();
}

bool ModulePort::HoldUntilApplied(uint64_t device, std::vector<uint8_t>* reply, bool everyModule) {
    // Noting stops even when nothing was switched; false then leaves reply untouched.
    noting_ = false;
    if (switched_.empty()) return false;
    wire::ControlMessage sync;
    sync.type = wire::MessageType::Sync;
    sync.sequence = ++syncSequence_;
    // The list is emptied before the syncs go out, and a Sync is never noted because noting_ is
    // already off.
    std::vector<uint64_t> modules = std::exchange(switched_, {});
    for (uint64_t module : modules) Send(module, sync);
    SwitchWaits::Reach reach = SwitchWaits::Reach::kLocal;
    // Only local modules: kLocal. With a proxy among them: kRemoteMayRefuse when everyModule is
    // set, otherwise kRemote.
    if (std::any_of(modules.begin(), modules.end(), IsProxyConnection))
        reach = everyModule ? SwitchWaits::Reach::kRemoteMayRefuse : SwitchWaits::Reach::kRemote;
    // The reply moves into the wait, which hands it back once every module has answered.
    switches_.Add(device, std::move(*reply), std::move(modules), sync.sequence,
                  SwitchWaits::Clock::now(), reach);
    return true;
}

void ModulePort::Answered(uint64_t connection, uint32_t sequence, bool done) {
    // A proxy's answer says whether its machine applied the change or refused it.
    Answer(done ? switches_.Applied(connection, sequence)
                : switches_.Refused(connection, sequence));
}

void ModulePort::Answer(std::vector<SwitchWaits::Finished> finished) {
    // A failed wait refuses the device's request; one that completes delivers the held reply.
    for (SwitchWaits::Finished& f : finished) {
        if (f.failed) {
            replies_->Refuse(f.device);
        } else {
            replies_->Answer(f.device, f.reply);
        }
    }
}

void ModulePort::ExpireSwitchWaits() {
    if (switches_.Empty()) return;
    std::vector<uint64_t> late;
    // Waits past their bound are finished here, and late lists the connections that stayed silent.
    Answer(switches_.Expire(SwitchWaits::Clock::now(), &late));
    // A silent machine has failed the request; its proxies stay.
    for (uint64_t module : late)
        if (!IsProxyConnection(module)) connections_.CloseLater(module);
}

int ModulePort::MillisecondsToNextBound() const {
    return switches_.MillisecondsToNextBound(SwitchWaits::Clock::now());
}

}  // namespace nxb
