#pragma once
// The modules' side of the core, on the "clients" socket: registers each module, pushes the
// changes of its switches and the actions the monitor runs to it, hands its ring to the ring
// pump, and holds a switch request's reply until every module it changed has acknowledged it.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/core_options.h"
#include "core/local_clock.h"
#include "core/module_table.h"
#include "core/port_interfaces.h"
#include "core/switch_waits.h"

namespace nxb {

class ModulePort : public ClientPort,
                   public SwitchAcknowledgements,
                   public ProxyAnswers,
                   private ModuleEvents {
  public:
    static constexpr size_t kReadBytes = 65536;

    ModulePort(Connections& connections, ModuleRings& rings, LocalClock& clock,
               const CoreOptions& options);
    // Where replies go once their modules have applied the switch; before the first request.
    void AnswerTo(SwitchReplies& replies) { replies_ = &replies; }
    // Where what is sent to proxy modules goes; before the first proxy registers.
    void ForwardTo(ProxyControls& proxies) { proxies_ = &proxies; }

    ModuleTable& Modules() { return modules_; }

    bool TakeInput(uint64_t id, Client& client) override;
    bool InputPaused(uint64_t) const override { return false; }
    void Closed(uint64_t id) override;

    void NoteSwitchedModules() override;
    bool HoldUntilApplied(uint64_t device, std::vector<uint8_t>* reply, bool everyModule) override;
    bool Awaiting(uint64_t device) const override { return switches_.Waiting(device); }
    void DeviceGone(uint64_t device) override { switches_.DeviceGone(device); }

    void Answered(uint64_t connection, uint32_t sequence, bool done) override;

    // Modules that did not acknowledge a switch within the bound are dropped, and the switch
    // answered.
    void ExpireSwitchWaits();
    // Milliseconds until the next acknowledgement is overdue, -1 when none is awaited.
    int MillisecondsToNextBound() const;

  private:
    struct Module {
        uint32_t driverId = 0;  // once registered
        bool refused = false;   // closes once the refusal is sent; its input is ignored
    };

    void Send(uint64_t connection, const wire::ControlMessage& message) override;
    bool TakeFrame(uint64_t id, StreamConnection& stream, const uint8_t* body, size_t size);
    bool Register(uint64_t id, Module& module, const uint8_t* body, size_t size);
    bool AttachRing(uint64_t id, const Module& module, StreamConnection& stream);
    void Answer(std::vector<SwitchWaits::Finished> finished);

    Connections& connections_;
    ModuleRings& rings_;
    SwitchReplies* replies_ = nullptr;
    ProxyControls* proxies_ = nullptr;
    LocalClock& clock_;
    const CoreOptions options_;
    ModuleTable modules_;
    std::unordered_map<uint64_t, Module> clients_;
    SwitchWaits switches_;
    bool noting_ = false;
    std::vector<uint64_t> switched_;  // noted while a request is handled
    uint32_t syncSequence_ = 0;
};

}  // namespace nxb
