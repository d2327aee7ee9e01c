#pragma once
// A request of one machine to switch a module of another, as it travels through NATS request
// and reply, and its answer. A request names one module and carries the device operations the
// watching core's monitor asked for: a module's debug switch, a category's state and level,
// an action with its parameters. Nothing else can be asked.
//
// Encoding (numbers little-endian):
//   "NXBC" version:u8 module:str8 count:u16
//   count x (kind:u8 index:u32 on:u8 level:u8 parameter:u32 x 3)
// The answer is "ok", or "refused: " and why.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct ControlOperation {
    enum class Kind : uint8_t { kDebug = 1, kCategory = 2, kAction = 3 };
    Kind kind = Kind::kDebug;
    uint32_t index = 0;  // kCategory, kAction: position in the module's list
    bool on = false;     // kDebug: the module's switch; kCategory: enabled
    int level = 0;       // kCategory, 0 to 10
    uint32_t parameters[3] = {};
    bool operator==(const ControlOperation&) const = default;
};

struct ControlRequest {
    std::string module;
    std::vector<ControlOperation> operations;
    bool operator==(const ControlRequest&) const = default;
};

inline constexpr size_t kMostControlOperations = 256;
inline constexpr std::string_view kControlDone = "ok";
inline constexpr std::string_view kControlRefused = "refused: ";

std::string EncodeControlRequest(const ControlRequest& request);
// The request, or nothing when bytes are not a whole, valid request; *problem says why.
std::optional<ControlRequest> DecodeControlRequest(std::string_view bytes, std::string* problem);

// Empty when name can name a module in a request (1 to 5 visible characters, none of '.', '*'
// and '>'), else why not.
std::string CheckControlModule(std::string_view name);

// nxb.control.<machine>: where a machine takes requests; machine must be a subject token.
std::string ControlSubject(std::string_view machine);

}  // namespace fleet
