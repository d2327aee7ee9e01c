// The module protocol's body decoders on any bytes: they read nothing outside the body, a
// registration that decodes and passes ValidateDefinition encodes back to the very same body,
// and a control message read back from its encoding is the message that was encoded.
#include <cstdint>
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

// The body of the one frame in frame, after checking that its header tells its length.
std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& frame) {
    Require(frame.size() >= kFrameHeaderBytes, "a frame has a header");
    Require(GetU32(frame.data()) == frame.size() - kFrameHeaderBytes,
            "the frame header tells the body length");
    return std::vector<uint8_t>(frame.begin() + kFrameHeaderBytes, frame.end());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto body = ExactCopy(data, size);
    CheckRegister(body.get(), size);
    CheckControl(body.get(), size);
    return 0;
}
