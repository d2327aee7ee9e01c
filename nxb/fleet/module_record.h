#pragma once
// A module as its core registered it, for the fleet's module bucket: a watcher that starts
// later still learns the module's categories, their states and levels, and its actions.
//
// Encoding (numbers little-endian, strN a length of N bits and its bytes):
//   "NXBM" version:u8 machine:str8 name:str8 description:str16 debug:u8
//   categories:u16 x (name:str8 description:str16 enabled:u8 level:u8)
//   actions:u16 x (name:str8 description:str16)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fleet {

struct FleetCategory {
    std::string name;
    std::string description;
    bool enabled = true;
    int level = 0;
    bool operator==(const FleetCategory&) const = default;
};

struct FleetAction {
    std::string name;
    std::string description;
    bool operator==(const FleetAction&) const = default;
};

struct FleetModule {
    std::string machine;
    std::string name;
    std::string description;
    bool debug = true;
    std::vector<FleetCategory> categories;
    std::vector<FleetAction> actions;
    bool operator==(const FleetModule&) const = default;
};

std::string EncodeModule(const FleetModule& module);
std::optional<FleetModule> DecodeModule(std::string_view bytes);

}  // namespace fleet
