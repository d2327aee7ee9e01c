#pragma once
// The modules registered with the core, their categories and actions, and the debug switches.
// Every change that concerns a module is pushed to it through ModuleEvents, so that its library
// filters before sending.
#include <cstdint>
#include <string>
#include <vector>

#include "core/core_taps.h"
#include "protocol/client_protocol.h"

namespace nxb {

struct CategoryState {
    uint32_t id = 0;
    std::string name;
    std::string description;
    bool enabled = true;
    int level = 0;
};

struct ActionEntry {
    uint32_t id = 0;
    std::string name;
    std::string description;
};

struct ModuleEntry {
    uint32_t driverId = 0;
    uint64_t connection = 0;
    std::string name;
    std::string description;
    bool debug = true;
    std::vector<CategoryState> categories;
    std::vector<ActionEntry> actions;
};

class ModuleEvents {
  public:
    virtual ~ModuleEvents() = default;
    virtual void Send(uint64_t connection, const wire::ControlMessage& message) = 0;
};

class ModuleTable {
  public:
    explicit ModuleTable(ModuleEvents& events) : events_(events) {}

    // Registers a module for the connection; empty on success, else why it was refused.
    std::string Add(uint64_t connection, const wire::ModuleDefinition& definition,
                    uint32_t* driverId);
    void Remove(uint32_t driverId);
    // Makes the module a mirror of a module registered elsewhere: its description, categories
    // with their states, and actions, keeping its id. definition must have passed
    // wire::ValidateDefinition. Nothing is sent to the module.
    void Mirror(uint32_t driverId, const wire::ModuleDefinition& definition, bool debug,
                const std::vector<bool>& enabled);

    const std::vector<ModuleEntry>& Modules() const { return modules_; }
    // Tells watch of every module that comes, changes or goes; null: no one.
    void SetWatch(ModuleWatch* watch) { watch_ = watch; }
    const ModuleEntry* Find(uint32_t driverId) const;
    bool GlobalDebug() const { return globalDebug_; }

    // Each returns false when an id is unknown (and then changes nothing).
    void SwitchGlobalDebug(bool on);
    bool SwitchDriverDebug(uint32_t driverId, bool on);
    void SetGlobalLevel(int level);
    bool SetDriverLevel(uint32_t driverId, int level);
    bool SetCategoryLevel(uint32_t driverId, uint32_t categoryId, int level);
    bool SwitchCategory(uint32_t driverId, uint32_t categoryId, bool on);
    bool SetCategoryMask(uint32_t driverId, uint32_t mask);
    bool ExecuteAction(uint32_t driverId, uint32_t actionId, const uint32_t parameters[3]);

  private:
    ModuleEntry* FindMutable(uint32_t driverId);
    void SendDebug(const ModuleEntry& module);
    void SendCategory(const ModuleEntry& module, size_t index);
    void SetLevels(ModuleEntry& module, int level);
    // Applies change to the category and tells its module; false when either id is unknown.
    template <class Change>
    bool ChangeCategory(uint32_t driverId, uint32_t categoryId, Change change);

    void Changed(const ModuleEntry& module) const {
        if (watch_ != nullptr) watch_->ModuleChanged(module);
    }

    ModuleEvents& events_;
    ModuleWatch* watch_ = nullptr;
    std::vector<ModuleEntry> modules_;
    uint32_t nextDriverId_ = 1;
    bool globalDebug_ = true;
};

}  // namespace nxb
