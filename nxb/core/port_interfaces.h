#pragma once
// The small interfaces through which the core's ports reach one another: each port is given
// only what it needs of the others, never the service that wires them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/stream_connection.h"
#include "protocol/client_protocol.h"

namespace nxb {

// A client connection as the host keeps it: tag names the listener it came through, and
// Read() takes in what waits within that listener's bound.
struct Client {
    Client(int fd, int listenerTag, size_t readLimit)
        : stream(fd), tag(listenerTag), readBytes(readLimit) {}
    // False when the peer has closed or the socket failed (bytes read before are kept).
    bool Read() { return stream.Read(readBytes, true); }

    StreamConnection stream;
    const int tag;
    const size_t readBytes;
};

// A port that speaks the protocol of some listeners' clients.
class ClientPort {
  public:
    virtual ~ClientPort() = default;
    // Takes the whole frames that have come in; false ends the connection.
    virtual bool TakeInput(uint64_t id, Client& client) = 0;
    // Whether nothing more is to be read from the connection for now.
    virtual bool InputPaused(uint64_t id) const = 0;
    // The connection closes; the port lets go of what it kept for it.
    virtual void Closed(uint64_t id) = 0;
};

class ConnectionCloser {
  public:
    virtual ~ConnectionCloser() = default;
    // Closes the connection once the loop's turn is over, so that no caller loses it midway.
    virtual void CloseLater(uint64_t id) = 0;
};

// What a port may do with the host's connections.
class Connections : public ConnectionCloser {
  public:
    // Null once the connection has gone.
    virtual Client* Find(uint64_t id) = 0;
    // Queues bytes for the client; false when its socket failed or it left too much unread.
    virtual bool Send(uint64_t id, const std::vector<uint8_t>& bytes) = 0;
    // Watches the connection for what it now needs: input unless paused, output while queued.
    virtual void Watch(uint64_t id) = 0;
    // Serves input that the port read itself, as if the loop had seen it come.
    virtual void ServeInput(uint64_t id, bool alive) = 0;
    // Closes the connection once what is queued for it has gone out.
    virtual void CloseAfterOutput(uint64_t id) = 0;
    // The client has registered: it may stay however long it is idle.
    virtual void Registered(uint64_t id) = 0;
};

// Switch acknowledgements as the monitor port sees them; the module port keeps them. A reply to a
// request that changed modules' switches waits until each of them has applied the change.
class SwitchAcknowledgements {
  public:
    virtual ~SwitchAcknowledgements() = default;
    // From now on, notes the modules whose switches change.
    virtual void NoteSwitchedModules() = 0;
    // Stops noting; when modules were switched, asks them to acknowledge and takes *reply to
    // send once they have (true), else leaves it to be sent now (false). everyModule: the
    // request switched every module, and modules of other machines that refuse or stay silent
    // do not fail it.
    virtual bool HoldUntilApplied(uint64_t device, std::vector<uint8_t>* reply,
                                  bool everyModule) = 0;
    // Whether a reply of the device waits for modules.
    virtual bool Awaiting(uint64_t device) const = 0;
    // The device left: its waiting reply goes nowhere.
    virtual void DeviceGone(uint64_t device) = 0;
};

// Where the module port hands replies whose modules have all applied their switches.
class SwitchReplies {
  public:
    virtual ~SwitchReplies() = default;
    virtual void Answer(uint64_t device, const std::vector<uint8_t>& reply) = 0;
    // The request failed after all: a module of another machine refused it or did not answer.
    virtual void Refuse(uint64_t device) = 0;
};

// What a proxy module is sent: the port that stands for modules of other machines forwards
// it there. A Sync asks for the answer of everything forwarded before it.
class ProxyControls {
  public:
    virtual ~ProxyControls() = default;
    virtual void Forward(uint64_t connection, const wire::ControlMessage& message) = 0;
};

// Where the answers of other machines to forwarded switches go.
class ProxyAnswers {
  public:
    virtual ~ProxyAnswers() = default;
    // done: the machine applied everything up to the Sync of sequence; else it refused.
    virtual void Answered(uint64_t connection, uint32_t sequence, bool done) = 0;
};

// The rings of registered modules, kept by the ring pump.
class ModuleRings {
  public:
    virtual ~ModuleRings() = default;
    // Takes the ring's mapping and event (owned, closed on failure); false when the connection
    // has a ring already or the ring is unusable.
    virtual bool Attach(uint64_t connection, int mapping, int wake, const std::string& name) = 0;
    // The connection has gone: the lines left in its ring are still delivered.
    virtual void Leave(uint64_t connection) = 0;
};

// Fills the half the monitor writes next, right after it took one.
class BlockFiller {
  public:
    virtual ~BlockFiller() = default;
    virtual void FillNextBlock() = 0;
};

}  // namespace nxb
