/*
 * Builds the fleet's NATS subjects, subject filters and bucket keys from machine and module names.
 * Module names are escaped byte by byte by ModuleToken so each stays one token; machine names go
 * in as given.
 */
#include "fleet/fleet_subjects.h"

namespace fleet {

namespace {

bool StandsForItself(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

}  // namespace

std::string ModuleToken(std::string_view module) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string token;
    for (const unsigned char c : module) {
        if (StandsForItself(c)) {
            token += char(c);
            continue;
        }
        token += '%';
        token += kHex[c >> 4];
        token += kHex[c & 0xf];
    }
    // Every escape adds two hex digits, so the lone "%" for an empty name matches no other module;
    // "a.b" gives "a%2Eb".
    return token.empty() ? "%" : token;
}

std::string LineSubject(std::string_view machine, std::string_view module) {
    return "nxb.lines." + std::string(machine) + "." + ModuleToken(module);
}

std::string LineFilter(std::string_view machine, std::string_view module) {
    const std::string host = machine.empty() ? "*" : std::string(machine);
    const std::string token = module.empty() ? "*" : ModuleToken(module);
    return "nxb.lines." + host + "." + token;
}

std::string ModuleKey(std::string_view machine, std::string_view module) {
    return std::string(machine) + "." + ModuleToken(module);
}

}  // namespace fleet
