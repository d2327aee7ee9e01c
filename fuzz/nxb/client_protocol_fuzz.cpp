// The module protocol on any bytes: the body decoders read nothing outside the body, a
// registration that decodes and passes ValidateDefinition encodes back to the very same body,
// and a control message, decoded or built as the core builds one, reads back from its encoding
// as the message that was encoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "nxb_fuzz.h"
#include "protocol/client_protocol.h"

using namespace nxb::wire;
using namespace nxb::fuzzing;

namespace {

bool SameDefinition(const ModuleDefinition& left, const ModuleDefinition& right) {
    if (left.name != right.name || left.description != right.description ||
        left.categories.size() != right.categories.size() ||
        left.actions.size() != right.actions.size())
        return false;
    for (size_t i = 0; i < left.categories.size(); ++i) {
        const CategoryDefinition& l = left.categories[i];
        const CategoryDefinition& r = right.categories[i];
        if (l.name != r.name || l.description != r.description || l.level != r.level) return false;
    }
    for (size_t i = 0; i < left.actions.size(); ++i) {
        if (left.actions[i].name != right.actions[i].name ||
            left.actions[i].description != right.actions[i].description)
            return false;
    }
    return true;
}

void CheckRegister(const uint8_t* body, size_t size) {
    ModuleDefinition definition;
    if (!DecodeRegister(body, size, &definition)) return;
    if (!ValidateDefinition(definition).empty()) return;

    std::vector<uint8_t> frame;
    EncodeRegister(definition, &frame);
    const std::vector<uint8_t> encoded = BodyOf(frame);
    // A valid definition has one encoding only, so it must be the body it came from.
    Require(encoded == std::vector<uint8_t>(body, body + size),
            "a valid registration encodes to the body it was read from");
    auto copy = ExactCopy(encoded.data(), encoded.size());
    ModuleDefinition again;
    Require(DecodeRegister(copy.get(), encoded.size(), &again), "an encoded registration decodes");
    Require(SameDefinition(again, definition), "a registration reads back the same");
}

void CheckControl(const uint8_t* body, size_t size) {
    ControlMessage message;
    if (!DecodeControl(body, size, &message)) return;
    Require(SameControl(ThroughTheWire(message), message), "a control message reads back the same");
}

// A message of the kind the core sends, its fields taken from the bytes: whatever the core
// puts in it, the module reads the same.
void CheckBuiltControl(const uint8_t* data, size_t size) {
    static constexpr MessageType kTypes[] = {MessageType::Registered, MessageType::Refused,
                                             MessageType::Debug,      MessageType::Category,
                                             MessageType::Action,     MessageType::Sync};
    FuzzedDataProvider input(data, size);
    ControlMessage message;
    message.type = input.PickValueInArray(kTypes);
    message.driverId = input.ConsumeIntegral<uint32_t>();
    message.globalDebug = input.ConsumeBool();
    message.moduleDebug = input.ConsumeBool();
    message.index = input.ConsumeIntegral<uint8_t>();
    message.enabled = input.ConsumeBool();
    message.level = input.ConsumeIntegralInRange(0, kMaxLevel);
    for (uint32_t& parameter : message.parameters) parameter = input.ConsumeIntegral<uint32_t>();
    message.sequence = input.ConsumeIntegral<uint32_t>();
    message.reason = input.ConsumeRemainingBytesAsString();
    const ControlMessage received = ThroughTheWire(message);
    // Only the fields of its type travel; the others keep what a fresh message holds.
    Require(received.type == message.type, "the type travels");
    switch (message.type) {
        case MessageType::Registered:
            Require(received.driverId == message.driverId &&
                        received.globalDebug == message.globalDebug,
                    "a registration reply travels whole");
            break;
        case MessageType::Refused:
            Require(received.reason == message.reason, "the reason of a refusal travels whole");
            break;
        case MessageType::Debug:
            Require(received.globalDebug == message.globalDebug &&
                        received.moduleDebug == message.moduleDebug,
                    "the debug switches travel");
            break;
        case MessageType::Category:
            Require(received.index == message.index && received.enabled == message.enabled &&
                        received.level == message.level,
                    "a category switch travels whole");
            break;
        case MessageType::Action:
            Require(received.index == message.index &&
                        std::equal(std::begin(received.parameters), std::end(received.parameters),
                                   message.parameters),
                    "an action call travels whole");
            break;
        case MessageType::Sync:
            Require(received.sequence == message.sequence, "a sync carries its number");
            break;
        default:
            Require(false, "only the types the core sends are built");
    }
}

}  // namespace

// A module's answer to a sync: whatever parses encodes back to the same bytes.
void CheckApplied(const uint8_t* body, size_t size) {
    uint32_t sequence = 0;
    if (!DecodeApplied(body, size, &sequence)) return;
    std::vector<uint8_t> frame;
    EncodeApplied(sequence, &frame);
    Require(BodyOf(frame) == std::vector<uint8_t>(body, body + size),
            "an answer to a sync encodes to the body it was read from");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto body = ExactCopy(data, size);
    CheckRegister(body.get(), size);
    CheckControl(body.get(), size);
    CheckApplied(body.get(), size);
    CheckBuiltControl(data, size);
    return 0;
}
