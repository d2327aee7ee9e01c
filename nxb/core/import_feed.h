#pragma once
// Where the core takes in modules of other machines: a feed (the fleet watcher) hands over the
// modules it sees and their lines, and the core shows them as proxy modules of its own. The feed
// runs on a thread of its own; the core takes what it has on its own thread whenever the feed's
// descriptor is readable, and never waits for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/client_protocol.h"

namespace nxb {

// Proxy modules stand in the module table under connection ids with this bit set: no client
// connection has one, and nothing sent to them reaches a socket.
inline constexpr uint64_t kProxyConnectionBit = uint64_t(1) << 62;
inline bool IsProxyConnection(uint64_t connection) {
    return (connection & kProxyConnectionBit) != 0;
}

// A module as its own core registers it, seen from afar.
struct ImportedModule {
    std::string machine;
    std::string tag;  // the short name the user gave the machine, or empty for the default
    wire::ModuleDefinition definition;
    bool debug = true;
    std::vector<bool> enabled;  // of each category, which may be off at any level
};

// A line as the feed holds it while it hands it over.
struct ImportedLine {
    int64_t utcNanoseconds = 0;
    std::string_view text;
};

// What the core does with what the feed hands over; called on the core's thread.
class ImportSink {
  public:
    virtual ~ImportSink() = default;
    virtual void ModuleSeen(const ImportedModule& module) = 0;
    virtual void ModuleGone(const std::string& machine, const std::string& name) = 0;
    // tag as in ImportedModule, for a module whose lines come before its table entry.
    virtual void Lines(const std::string& machine, const std::string& tag,
                       const std::string& module, const std::vector<ImportedLine>& lines) = 0;
    // Lines lost on the way: by the exporting core, in the fleet or in the hand-over.
    virtual void Lost(uint64_t lines) = 0;
    // The answer to Steer(): problem is empty when the machine did what was asked.
    virtual void Steered(uint64_t connection, uint32_t sequence, const std::string& problem) = 0;
};

// Switches of a proxy module for its own machine: the messages its module would have been
// sent, of types Debug, Category and Action.
struct SteerRequest {
    uint64_t connection = 0;  // the proxy's
    uint32_t sequence = 0;    // of the Sync that asked for the answer
    std::string machine;
    std::string module;
    std::vector<wire::ControlMessage> messages;
};

class ImportFeed {
  public:
    virtual ~ImportFeed() = default;
    // Readable while the feed has something to hand over.
    virtual int WakeDescriptor() const = 0;
    // Hands everything waiting to sink.
    virtual void Deliver(ImportSink& sink) = 0;
    // Sends the switches to the module's machine; the answer comes through Deliver, always.
    virtual void Steer(SteerRequest request) = 0;
};

}  // namespace nxb
