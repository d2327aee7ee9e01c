#pragma once
// Requests of other machines to switch a module of this core: a debug switch, a category's
// state and level, an action. Each names one module of this machine (never a proxy of another)
// and is checked whole before any of it is applied, so a request refused changes nothing.
#include <string>
#include <vector>

#include "core/module_table.h"
#include "protocol/client_protocol.h"

namespace nxb {

class ControlPort;

// Where the requests come from; it runs on a thread of its own.
class ControlFeed {
  public:
    virtual ~ControlFeed() = default;
    // Readable while requests wait.
    virtual int WakeDescriptor() const = 0;
    // Hands each waiting request to port and answers it with the result.
    virtual void Deliver(ControlPort& port) = 0;
};

class ControlPort {
  public:
    // feed: null when no other machine may ask.
    ControlPort(ModuleTable& modules, ControlFeed* feed) : modules_(modules), feed_(feed) {}

    void Serve() {
        if (feed_ != nullptr) feed_->Deliver(*this);
    }

    // Applies messages (of types Debug, Category, Action) to the module; empty when done, else
    // why the request was refused.
    std::string Apply(const std::string& module, const std::vector<wire::ControlMessage>& messages);

  private:
    static std::string Check(const ModuleEntry& module, const wire::ControlMessage& message);
    void ApplyOne(uint32_t driverId, const wire::ControlMessage& message);
    const CategoryState& Category(uint32_t driverId, uint32_t index) const;

    ModuleTable& modules_;
    ControlFeed* const feed_;
};

}  // namespace nxb
