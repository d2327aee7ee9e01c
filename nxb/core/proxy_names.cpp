/*
 * Builds the short names of proxy modules. NameFor joins the machine's tag with the module's name,
 * cleaned of odd characters, and remembers the result per machine and module in given_. FreeName
 * settles a clash by trying other last characters, and names once given stay reserved.
 */
#include "core/proxy_names.h"

#include <cctype>

#include "protocol/client_protocol.h"
#include "wire/nxb_wire.h"

namespace nxb {
namespace {

// The tag leaves room for at least one character of the module's name.
constexpr size_t kMaxTagChars = wire::kMaxNameChars - 1;
// Tried in this order as the last character of a taken name.
constexpr std::string_view kReplacements = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsPlainCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

}  // namespace

// "rig1" gives 'R' and '1', making "R1"; a one-character machine "a" gives "A"; an empty machine
// gives "X".
std::string ProxyNames::DefaultTag(std::string_view machine) {
    std::string tag;
    if (machine.empty()) return "X";
    tag += char(std::toupper(static_cast<unsigned char>(machine.front())));
    if (machine.size() > 1) tag += machine.back();
    for (char& c : tag)
        if (!IsPlainCharacter(c)) c = '_';
    return tag;
}

std::string ProxyNames::CheckTag(std::string_view tag) {
    if (tag.empty() || tag.size() > kMaxTagChars)
        return "a machine's short name has 1 to " + std::to_string(kMaxTagChars) + " characters";
    for (char c : tag)
        if (!IsPlainCharacter(c))
            return "a machine's short name holds only letters, digits, '_' and '-'";
    return {};
}

std::string ProxyNames::NameFor(const std::string& machine, const std::string& tag,
                                const std::string& module, const Taken& taken) {
    const auto key = std::make_pair(machine, module);
    // A name given before is returned as is, without asking taken, since it is reserved for this
    // module.
    if (auto it = given_.find(key); it != given_.end()) return it->second;
    std::string name = tag.empty() ? DefaultTag(machine) : tag.substr(0, kMaxTagChars);
    for (char c : module) {
        // Module characters are appended until the name is full.
        if (name.size() == wire::kMaxNameChars) break;
        name += IsPlainCharacter(c) ? c : '_';
    }
    // A name given to a module that left stays its own, for when it comes back.
    const Taken takenOrGiven = [&](std::string_view candidate) {
        for (const auto& entry : given_)
            if (wire::SameName(entry.second, candidate)) return true;
        return taken(candidate);
    };
    name = FreeName(std::move(name), takenOrGiven);
    // An empty result is not remembered, so a later call tries again.
    if (!name.empty()) given_[key] = name;
    return name;
}

std::string ProxyNames::FreeName(std::string name, const Taken& taken) {
    if (!taken(name)) return name;
    // A short name gets one more character to vary. "R1" taken tries "R10" then "R11"; a full
    // "R1DEM" has its own last character replaced, giving "R1DE0" first.
    if (name.size() < wire::kMaxNameChars) name += '0';
    for (char c : kReplacements) {
        name.back() = c;
        if (!taken(name)) return name;
    }
    // All 36 replacements were taken.
    return {};
}

}  // namespace nxb
