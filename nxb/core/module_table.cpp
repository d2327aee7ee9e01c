/*
 * Keeps the registered modules, each with its driver id, connection, categories and actions. It
 * turns each switch into a control message sent through events_, then reports the change through
 * Changed. Add checks a definition, rejects the core's own name and duplicate names, and takes a
 * new driver id from a counter. Categories and actions get ids 1 to n by position, and ById maps
 * an id back to its entry, rejecting 0 and any id past the end. Mirror replaces an entry's items
 * from a definition, taking each on flag from enabled where it has one.
 */
#include "core/module_table.h"

#include <algorithm>

#include "protocol/trace_text.h"

namespace nxb {
namespace {

// Category and action ids are the position in the module's list plus one; a driver id is
// never reused while the core runs, so a stale id cannot reach a newer module.
uint32_t IdOf(size_t index) {
    // Index 0 gives id 1, and index 4 gives id 5.
    return uint32_t(index + 1);
}

// A level of 0 switches the category off, any other switches it on.
void SetLevel(CategoryState& category, int level) {
    category.level = level;
    // Level 3 gives level 3 and on; level 0 gives off.
    category.enabled = level != 0;
}

template <class Item>
Item* ById(std::vector<Item>& items, uint32_t id) {
    // With two items, id 2 gives items[1], while ids 0 and 3 give null.
    return id >= 1 && id <= items.size() ? &items[id - 1] : nullptr;
}

// The definition's description, categories and actions; a category is on as enabled says, else
// when its level is not 0.
void TakeItems(const wire::ModuleDefinition& definition, const std::vector<bool>& enabled,
               ModuleEntry* module) {
    module->description = definition.description;
    module->categories.clear();
    for (size_t i = 0; i < definition.categories.size(); ++i) {
        const auto& c = definition.categories[i];
        // When enabled is shorter than the list, the remaining categories follow their level. Add
        // passes an empty list, so a category defined with level 2 starts on.
        const bool on = i < enabled.size() ? bool(enabled[i]) : c.level != 0;
        module->categories.push_back({IdOf(i), c.name, c.description, on, c.level});
    }
    module->actions.clear();
    for (size_t i = 0; i < definition.actions.size(); ++i)
        module->actions.push_back(
            {IdOf(i), definition.actions[i].name, definition.actions[i].description});
}

}  // namespace

std::string ModuleTable::Add(uint64_t connection, const wire::ModuleDefinition& definition,
                             uint32_t* driverId) {
    // A definition that fails validation is refused with its error text, before any name check.
    if (std::string error = wire::ValidateDefinition(definition); !error.empty()) return error;
    // The core's own lines (the loss line) carry this name in the module column.
    if (wire::SameName(definition.name, kCoreLineName))
        return "the name \"" + std::string(kCoreLineName) + "\" is the core's own";
    for (const ModuleEntry& m : modules_)
        if (wire::SameName(m.name, definition.name))
            return "a module named \"" + m.name + "\" is already registered";
    ModuleEntry module;
    // The counter only grows, so a removed module's id is never handed out again.
    module.driverId = nextDriverId_++;
    module.connection = connection;
    module.name = definition.name;
    TakeItems(definition, {}, &module);
    *driverId = module.driverId;
    modules_.push_back(std::move(module));
    // The entry is reported only once it is in the list.
    Changed(modules_.back());
    return {};
}

void ModuleTable::Remove(uint32_t driverId) {
    const ModuleEntry* gone = Find(driverId);
    // The watcher sees the entry before it is erased, while the reference is still valid.
    if (gone != nullptr && watch_ != nullptr) watch_->ModuleRemoved(*gone);
    std::erase_if(modules_, [driverId](const ModuleEntry& m) { return m.driverId == driverId; });
}

void ModuleTable::Mirror(uint32_t driverId, const wire::ModuleDefinition& definition, bool debug,
                         const std::vector<bool>& enabled) {
    // An unknown driver id is ignored.
    ModuleEntry* m = FindMutable(driverId);
    if (m == nullptr) return;
    m->debug = debug;
    TakeItems(definition, enabled, m);
    Changed(*m);
}

const ModuleEntry* ModuleTable::Find(uint32_t driverId) const {
    for (const ModuleEntry& m : modules_)
        if (m.driverId == driverId) return &m;
    return nullptr;
}

ModuleEntry* ModuleTable::FindMutable(uint32_t driverId) {
    // The const_cast is sound because the entries are owned by the non-const vector.
    return const_cast<ModuleEntry*>(Find(driverId));
}

void ModuleTable::SendDebug(const ModuleEntry& module) {
    wire::ControlMessage m;
    m.type = wire::MessageType::Debug;
    m.globalDebug = globalDebug_;
    m.moduleDebug = module.debug;
    events_.Send(module.connection, m);
    Changed(module);
}

void ModuleTable::SendCategory(const ModuleEntry& module, size_t index) {
    wire::ControlMessage m;
    m.type = wire::MessageType::Category;
    m.index = uint32_t(index);
    m.enabled = module.categories[index].enabled;
    m.level = module.categories[index].level;
    events_.Send(module.connection, m);
    Changed(module);
}

// Each category gets its own message, so a module with n categories is sent n messages.
void ModuleTable::SetLevels(ModuleEntry& module, int level) {
    for (size_t i = 0; i < module.categories.size(); ++i) {
        SetLevel(module.categories[i], level);
        SendCategory(module, i);
    }
}

void ModuleTable::SwitchGlobalDebug(bool on) {
    globalDebug_ = on;
    // Every module is sent the new global flag together with its own debug flag.
    for (const ModuleEntry& m : modules_) SendDebug(m);
}

bool ModuleTable::SwitchDriverDebug(uint32_t driverId, bool on) {
    ModuleEntry* m = FindMutable(driverId);
    if (m == nullptr) return false;
    m->debug = on;
    SendDebug(*m);
    return true;
}

void ModuleTable::SetGlobalLevel(int level) {
    for (ModuleEntry& m : modules_) SetLevels(m, level);
}

bool ModuleTable::SetDriverLevel(uint32_t driverId, int level) {
    ModuleEntry* m = FindMutable(driverId);
    if (m == nullptr) return false;
    SetLevels(*m, level);
    return true;
}

template <class Change>
bool ModuleTable::ChangeCategory(uint32_t driverId, uint32_t categoryId, Change change) {
    ModuleEntry* m = FindMutable(driverId);
    CategoryState* c = m == nullptr ? nullptr : ById(m->categories, categoryId);
    if (c == nullptr) return false;
    change(*c);
    // The wire carries the zero-based position, so category id 1 goes out as index 0.
    SendCategory(*m, categoryId - 1);
    return true;
}

bool ModuleTable::SetCategoryLevel(uint32_t driverId, uint32_t categoryId, int level) {
    return ChangeCategory(driverId, categoryId, [level](CategoryState& c) { SetLevel(c, level); });
}

bool ModuleTable::SwitchCategory(uint32_t driverId, uint32_t categoryId, bool on) {
    // Unlike a level change, this leaves the level as it was.
    return ChangeCategory(driverId, categoryId, [on](CategoryState& c) { c.enabled = on; });
}

bool ModuleTable::SetCategoryMask(uint32_t driverId, uint32_t mask) {
    ModuleEntry* m = FindMutable(driverId);
    if (m == nullptr) return false;
    for (size_t i = 0; i < m->categories.size(); ++i) {
        // Bit i sets category i: mask 5 (binary 101) turns categories 0 and 2 on and 1 off.
        m->categories[i].enabled = (mask >> i & 1) != 0;
        SendCategory(*m, i);
    }
    return true;
}

bool ModuleTable::ExecuteAction(uint32_t driverId, uint32_t actionId,
                                const uint32_t parameters[3]) {
    ModuleEntry* m = FindMutable(driverId);
    // The action must exist, but an action changes no stored state and reports no Changed.
    if (m == nullptr || ById(m->actions, actionId) == nullptr) return false;
    wire::ControlMessage message;
    message.type = wire::MessageType::Action;
    message.index = actionId - 1;
    std::copy(parameters, parameters + 3, message.parameters);
    events_.Send(m->connection, message);
    return true;
}

}  // namespace nxb
