#pragma once
// The monitor's picture of the client drivers registered with the core: the records in the
// core's order, and one ModuleEntry per distinct upper-cased name for lookups. It is never
// updated piecemeal, only rebuilt from the core as a whole.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_reports.h"
#include "commands/module_entry.h"
#include "driverlink/driver_link.h"

namespace commands {

// What a look at the core's driver list found.
enum class RegistryCheck { kSame, kChanged, kFailed };

class ModuleRegistry {
  public:
    // The registry asks `link`; the entries report through `reports`. Both must outlive it.
    ModuleRegistry(driverlink::DriverLink& link, CommandReports& reports)
        : link_(link), reports_(reports) {}

    CommandReports& Reports() const { return reports_; }
    driverlink::DriverLink& Link() const { return link_; }

    // Throws everything away and reads it again: the driver list (count, then records), then
    // per driver its categories and actions. A failed driver list leaves the registry empty.
    void Refresh();
    // Reads the driver list and rebuilds the registry only when it differs from the one kept:
    // modules that registered or ended since. A failed list leaves the registry as it was.
    RegistryCheck RefreshIfChanged();

    // The entry of a command line's driver name; a name of more than 5 characters never
    // matches. Case is ignored.
    ModuleEntry* FindModule(std::string_view name) const;
    // FindModule, and when it misses, Refresh and FindModule once more: the driver may have
    // registered since the last rebuild.
    ModuleEntry* FindModuleRefreshing(std::string_view name);
    // The entry of a driver name of any length, case ignored.
    ModuleEntry* Lookup(std::string_view name) const;
    // Whether `word` names a registered driver, case ignored. Allocates nothing: the trace
    // view asks this for every trace line.
    bool IsModuleName(std::string_view word) const;

    uint32_t RecordCount() const { return uint32_t(records_.size()); }
    // Copies the record at `index` in the core's order; false when there is none.
    bool GetClientDriver(driverlink::ClientDriverRecord& out, uint32_t index) const;

    // The monitor's copy after a level was set for all drivers.
    void ApplyLevelToAllModules(uint32_t level);

    // Status of the most recent global request (driver list, global level, global debug).
    int LastResult() const { return lastResult_; }
    void SetLastResult(int result) { lastResult_ = result; }

  private:
    // The core's driver list; false when a request failed (its result in lastResult_).
    bool ReadRecords(std::vector<driverlink::ClientDriverRecord>* records);
    void Rebuild(std::vector<driverlink::ClientDriverRecord> records);
    void IndexNames();

    driverlink::DriverLink& link_;
    CommandReports& reports_;
    std::map<std::string, std::unique_ptr<ModuleEntry>, std::less<>> modules_;
    std::vector<uint64_t> nameKeys_;  // sorted packed upper-cased names of modules_
    std::vector<driverlink::ClientDriverRecord> records_;
    int lastResult_ = 0;
};

}  // namespace commands
