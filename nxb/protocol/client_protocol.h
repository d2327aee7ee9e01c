#pragma once
// The protocol between a module (libnxb) and nxbcored on the "clients" socket.
//
// Every message is a frame: a u32 little-endian body length, then the body, whose first byte
// is the message type. Words are written and read as on the device sockets, with
// platform::PutWord and platform::GetWord. A module first sends Register and waits for Registered
// or Refused; right after Registered it sends AttachRing with the mapping and event of the
// shared ring (protocol/trace_ring.h) through which its lines go. Registered tells it how long a
// trace call may wait for room in a full ring before the line is dropped. The core pushes Debug,
// Category and Action messages whenever the monitor changes the module's switches or runs one of
// its actions. After a change of switches the core sends Sync with a sequence number, and the
// module answers Applied with that number once every message before it is in force, so that the
// monitor's request returns only then.
//
// The frame format, the limits of a definition and the message types are in wire/nxb_wire.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/device_frame.h"
#include "wire/nxb_wire.h"

namespace nxb::wire {

struct CategoryDefinition {
    std::string name;
    std::string description;
    int level = kMaxLevel;  // 0 = off
};

struct ActionDefinition {
    std::string name;
    std::string description;
};

struct ModuleDefinition {
    std::string name;
    std::string description;
    std::vector<CategoryDefinition> categories;
    std::vector<ActionDefinition> actions;
};

// Empty when the definition fits the limits, else a message that names what does not fit.
std::string ValidateDefinition(const ModuleDefinition& definition);

// A message the core sends to a module.
struct ControlMessage {
    MessageType type = MessageType::Refused;
    uint32_t driverId = 0;        // Registered
    uint32_t overflowWaitMs = 0;  // Registered: how long a trace call waits for room
    int32_t utcOffset = 0;        // Registered: the core's local time minus UTC, in seconds
    bool globalDebug = true;      // Registered, Debug
    bool moduleDebug = true;      // Debug
    uint32_t index = 0;           // Category, Action: position in the module's list
    bool enabled = false;         // Category
    int level = 0;                // Category
    uint32_t parameters[3] = {};  // Action
    std::string reason;           // Refused
    uint32_t sequence = 0;        // Sync
};

// Whole frames, header included, appended to *frame.
void EncodeRegister(const ModuleDefinition& definition, std::vector<uint8_t>* frame);
void EncodeControl(const ControlMessage& message, std::vector<uint8_t>* frame);
void EncodeApplied(uint32_t sequence, std::vector<uint8_t>* frame);
void EncodeAttachRing(std::vector<uint8_t>* frame);

// Body decoders; false when the body is malformed.
bool DecodeRegister(const uint8_t* body, size_t size, ModuleDefinition* definition);
bool DecodeControl(const uint8_t* body, size_t size, ControlMessage* message);
bool DecodeApplied(const uint8_t* body, size_t size, uint32_t* sequence);

// Case-insensitive comparison of names (ASCII letters only, as the monitor compares them).
bool SameName(std::string_view a, std::string_view b);

}  // namespace nxb::wire
