#include "core/proxy_port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "protocol/trace_text.h"

namespace nxb {
namespace {

// "<machine>:<module> <its description>", cut to fit the device record.
std::string ProxyDescription(const ImportedModule& module) {
    std::string text =
        module.machine + ":" + module.definition.name + " " + module.definition.description;
    text.resize(CharacterBoundary(text, wire::kMaxModuleDescriptionChars));
    return text;
}

}  // namespace

std::string LocalTimeText(int64_t utcNanoseconds) {
    const time_t seconds = time_t(utcNanoseconds / 1000000000);
    const long ms = long(utcNanoseconds % 1000000000 / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03ld", local.tm_hour, local.tm_min,
                  local.tm_sec, ms < 0 ? 0 : ms);
    return text;
}

ProxyPort::Proxy& ProxyPort::Find(const std::string& machine, const std::string& tag,
                                  const std::string& module) {
    Proxy& proxy = proxies_[{machine, module}];
    if (proxy.connection == 0) {
        proxy.connection = kProxyConnectionBit | nextConnection_++;
        proxy.name = names_.NameFor(machine, tag, module, [this](std::string_view name) {
            for (const ModuleEntry& m : modules_.Modules())
                if (wire::SameName(m.name, name)) return true;
            return wire::SameName(name, kCoreLineName);
        });
        if (proxy.name.empty())
            std::fprintf(stderr,
                         "nxbcored: no short name is free for %s:%s; its lines are dropped\n",
                         machine.c_str(), module.c_str());
    }
    return proxy;
}

void ProxyPort::ModuleSeen(const ImportedModule& module) {
    const Key key{module.machine, module.definition.name};
    Proxy& proxy = Find(module.machine, module.tag, module.definition.name);
    if (proxy.name.empty()) return;
    proxy.last = module;
    if (proxy.driverId == 0 && !Register(key, proxy, module)) return;
    wire::ModuleDefinition definition = module.definition;
    definition.name = proxy.name;
    definition.description = ProxyDescription(module);
    if (!wire::ValidateDefinition(definition).empty()) definition.categories.clear();
    if (!wire::ValidateDefinition(definition).empty()) definition.actions.clear();
    modules_.Mirror(proxy.driverId, definition, module.debug, module.enabled);
}

// Registered first with its name and description only: the remote module's categories and
// actions, which may break the rules of this core, follow through Mirror.
bool ProxyPort::Register(const Key& key, Proxy& proxy, const ImportedModule& module) {
    wire::ModuleDefinition bare;
    bare.name = proxy.name;
    bare.description = ProxyDescription(module);
    const std::string refused = modules_.Add(proxy.connection, bare, &proxy.driverId);
    if (refused.empty()) return true;
    std::fprintf(stderr, "nxbcored: %s:%s cannot stand here as %s: %s\n", key.first.c_str(),
                 key.second.c_str(), proxy.name.c_str(), refused.c_str());
    proxy.driverId = 0;
    return false;
}

void ProxyPort::ModuleGone(const std::string& machine, const std::string& name) {
    auto it = proxies_.find({machine, name});
    if (it == proxies_.end() || it->second.driverId == 0) return;
    modules_.Remove(it->second.driverId);
    it->second.driverId = 0;
}

// A module whose table entry has not come yet stands as a proxy without categories until it
// does; one that has left still has its last lines delivered under its name.
void ProxyPort::Lines(const std::string& machine, const std::string& tag, const std::string& module,
                      const std::vector<ImportedLine>& lines) {
    const bool known = proxies_.count({machine, module}) != 0;
    Proxy& proxy = Find(machine, tag, module);
    if (!known && !proxy.name.empty()) {
        ImportedModule bare;
        bare.machine = machine;
        bare.definition.name = module;
        proxy.last = bare;
        Register({machine, module}, proxy, bare);
    }
    if (proxy.name.empty()) {
        halves_.CountLost(lines.size());
        return;
    }
    for (const ImportedLine& line : lines) WriteLine(proxy.name, line);
}

// The local time is worked out once a second and module, as the clock of the core's own
// lines does: it costs far more than the line.
void ProxyPort::WriteLine(const std::string& name, const ImportedLine& line) {
    const int64_t second = line.utcNanoseconds / 1000000000;
    if (second != prefixSecond_ || !prefix_.starts_with(name) || prefix_[name.size()] != ' ') {
        prefix_ = name + " " + LocalTimeText(line.utcNanoseconds) + " ";
        prefixSecond_ = second;
    }
    const long ms = std::max(0L, long(line.utcNanoseconds % 1000000000 / 1000000));
    char* milliseconds = prefix_.data() + name.size() + 1 + 9;
    milliseconds[0] = char('0' + ms / 100);
    milliseconds[1] = char('0' + ms / 10 % 10);
    milliseconds[2] = char('0' + ms % 10);
    halves_.AddLine(prefix_, FitLine(line.text, MaxTextBytes(name.size()), &fitted_));
}

bool ProxyPort::Owner(uint64_t connection, std::string* machine, std::string* module) const {
    for (const auto& [key, proxy] : proxies_) {
        if (proxy.connection != connection) continue;
        *machine = key.first;
        *module = key.second;
        return true;
    }
    return false;
}

ProxyPort::Proxy* ProxyPort::ByConnection(uint64_t connection, const Key** key) {
    for (auto& [k, proxy] : proxies_) {
        if (proxy.connection != connection) continue;
        *key = &k;
        return &proxy;
    }
    return nullptr;
}

// Without a feed nothing can answer: the Sync is refused at once.
void ProxyPort::Forward(uint64_t connection, const wire::ControlMessage& message) {
    const Key* key = nullptr;
    Proxy* proxy = ByConnection(connection, &key);
    if (proxy == nullptr) return;
    if (message.type != wire::MessageType::Sync) {
        proxy->unsent.push_back(message);
        return;
    }
    SteerRequest request{connection, message.sequence, key->first, key->second,
                         std::exchange(proxy->unsent, {})};
    if (feed_ == nullptr) {
        answers_.Answered(connection, message.sequence, false);
        return;
    }
    feed_->Steer(std::move(request));
}

// A refused switch leaves the proxy as its machine last told, since that is how its module
// stays. The monitor reads why in a line of the core: a request for every module does not fail
// for it, and a failed request's result does not say why.
void ProxyPort::Steered(uint64_t connection, uint32_t sequence, const std::string& problem) {
    const Key* key = nullptr;
    Proxy* proxy = ByConnection(connection, &key);
    if (!problem.empty()) {
        std::string shown = problem;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) c = '?';
        const std::string said = "a switch of " + (key != nullptr ? key->first : "?") + ":" +
                                 (key != nullptr ? key->second : "?") + " failed: " + shown;
        std::fprintf(stderr, "nxbcored: %s\n", said.c_str());
        WriteCoreLine(said);
        if (proxy != nullptr && proxy->driverId != 0 && !proxy->last.machine.empty())
            ModuleSeen(proxy->last);
    }
    answers_.Answered(connection, sequence, problem.empty());
}

void ProxyPort::WriteCoreLine(const std::string& text) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string prefix = std::string(kCoreLineName) + " " + LocalTimeText(now) + " ";
    halves_.AddLine(prefix, FitLine(text, MaxTextBytes(std::strlen(kCoreLineName)), &fitted_));
}

}  // namespace nxb
