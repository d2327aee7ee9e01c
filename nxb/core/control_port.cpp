/*
 * Applies remote switch requests to one module of the table. Apply finds the module by name,
 * skipping proxy connections, and runs Check on every message. Only then does it apply each
 * message through ApplyOne, in the order given. The checks guarantee the category and action
 * indices that ApplyOne and Category later use without bounds checks.
 */
#include "core/control_port.h"

#include "core/import_feed.h"

namespace nxb {

std::string ControlPort::Apply(const std::string& module,
                               const std::vector<wire::ControlMessage>& messages) {
    const ModuleEntry* entry = nullptr;
    for (const ModuleEntry& m : modules_.Modules())
        if (wire::SameName(m.name, module) && !IsProxyConnection(m.connection)) entry = &m;
    if (entry == nullptr) return "no module \"" + module + "\" runs on this machine";
    for (const wire::ControlMessage& message : messages)
        if (std::string problem = Check(*entry, message); !problem.empty()) return problem;
    const uint32_t driverId = entry->driverId;
    for (const wire::ControlMessage& message : messages) ApplyOne(driverId, message);
    return {};
}

// Checked to exist before anything is applied.
const CategoryState& ControlPort::Category(uint32_t driverId, uint32_t index) const {
    // Find's result is dereferenced without a null check; Apply found this driverId in the table
    // just before.
    return modules_.Find(driverId)->categories[index];
}

std::string ControlPort::Check(const ModuleEntry& module, const wire::ControlMessage& message) {
    switch (message.type) {
        case wire::MessageType::Debug:
            return {};
        case wire::MessageType::Category:
            if (message.index >= module.categories.size()) return "no such category";
            if (message.level < 0 || message.level > wire::kMaxLevel)
                return "a level outside 0..10";
            return {};
        case wire::MessageType::Action:
            return message.index < module.actions.size() ? std::string() : "no such action";
        default:
            return "not a device operation";
    }
}

// A category's level and its state, each only when it changes, so the module hears of
// nothing else: a new level switches the category on or off, the state may differ from that.
void ControlPort::ApplyOne(uint32_t driverId, const wire::ControlMessage& message) {
    // The table's category and action ids are the wire index plus one: index 0 is id 1.
    const uint32_t id = message.index + 1;
    switch (message.type) {
        case wire::MessageType::Debug:
            modules_.SwitchDriverDebug(driverId, message.moduleDebug);
            break;
        case wire::MessageType::Category:
            if (Category(driverId, message.index).level != message.level)
                modules_.SetCategoryLevel(driverId, id, message.level);
            // The state is read again after SetCategoryLevel, since a new level may itself have
            // switched the category.
            if (Category(driverId, message.index).enabled != message.enabled)
                modules_.SwitchCategory(driverId, id, message.enabled);
            break;
        case wire::MessageType::Action:
            // Actions run on every request, with no comparison against the current state.
            modules_.ExecuteAction(driverId, id, message.parameters);
            break;
        default:
            break;
    }
}

}  // namespace nxb
