#pragma once
// The modules of other machines as proxy modules of this core: each module the import feed
// sees is registered in the module table under a short name of its own (ProxyNames), with its
// machine and its own name in the description, and its lines go to the monitor's halves as if
// a module of this machine had traced them, stamped with their arrival time in local time.
// Lines lost on the way reach the monitor as the core's own loss line.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/half_writer.h"
#include "core/import_feed.h"
#include "core/module_table.h"
#include "core/port_interfaces.h"
#include "core/proxy_names.h"

namespace nxb {

class ProxyPort : public ImportSink, public ProxyControls {
  public:
    // feed: null when nothing is imported.
    ProxyPort(ModuleTable& modules, HalfWriter& halves, ImportFeed* feed, ProxyAnswers& answers)
        : modules_(modules), halves_(halves), feed_(feed), answers_(answers) {}

    // Takes what the feed has.
    void Serve() {
        if (feed_ != nullptr) feed_->Deliver(*this);
    }

    // Collects what a proxy's module would be sent, and at Sync sends it to its machine.
    void Forward(uint64_t connection, const wire::ControlMessage& message) override;
    void Steered(uint64_t connection, uint32_t sequence, const std::string& problem) override;

    void ModuleSeen(const ImportedModule& module) override;
    void ModuleGone(const std::string& machine, const std::string& name) override;
    void Lines(const std::string& machine, const std::string& tag, const std::string& module,
               const std::vector<ImportedLine>& lines) override;
    // Lines lost far away may be the last for a while: their loss line goes out at once.
    void Lost(uint64_t lines) override {
        halves_.CountLost(lines);
        halves_.WriteLossLineNow();
    }

    // Whether the connection stands for a proxy, and which machine and module it stands for.
    bool Owner(uint64_t connection, std::string* machine, std::string* module) const;

  private:
    struct Proxy {
        std::string name;       // its short name here, empty when none was free
        uint32_t driverId = 0;  // 0 while it is not registered
        uint64_t connection = 0;
        ImportedModule last;  // as its machine told last, to undo a refused switch
        std::vector<wire::ControlMessage> unsent;
    };
    using Key = std::pair<std::string, std::string>;  // machine, module

    Proxy& Find(const std::string& machine, const std::string& tag, const std::string& module);
    bool Register(const Key& key, Proxy& proxy, const ImportedModule& module);
    void WriteLine(const std::string& name, const ImportedLine& line);
    // A line of the core's own, as the loss line is.
    void WriteCoreLine(const std::string& text);

    Proxy* ByConnection(uint64_t connection, const Key** key);

    ModuleTable& modules_;
    HalfWriter& halves_;
    ImportFeed* const feed_;
    ProxyAnswers& answers_;
    ProxyNames names_;
    std::string prefix_;         // "<name> <time> " of the line written last
    int64_t prefixSecond_ = -1;  // the UTC second whose local time prefix_ holds
    std::map<Key, Proxy> proxies_;
    uint64_t nextConnection_ = 1;
    std::string fitted_;  // a line cut to fit a half
};

// The local time of day of a UTC time as lines show it: "HH:MM:SS,mmm".
std::string LocalTimeText(int64_t utcNanoseconds);

}  // namespace nxb
