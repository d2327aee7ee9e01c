/*
 * Forwards the rings' lines, loss counts and module-table changes to a fleet exporter that exists
 * only once Start has run, so every call before Start does nothing. ModuleChanged copies a local
 * module's entry, with its categories and actions, into a fleet record under the exporter's
 * machine name. ModuleRemoved sends an empty record under the same module name. Proxy modules are
 * skipped both ways.
 */
#include "core/fleet_tap.h"

#include "core/import_feed.h"
#include "core/module_table.h"
#include "protocol/trace_text.h"

namespace nxb {

void FleetTap::Start(const fleet::FleetOptions& options) {
    // Start is meant to run once: calling it again would replace the exporter without stopping the
    // old one.
    exporter_ = std::make_unique<fleet::FleetExporter>(options);
    exporter_->Start();
}

void FleetTap::Stop() {
    if (exporter_) exporter_->Stop();
}

void FleetTap::TakeLines(std::string_view module, std::string_view lines, size_t lineCount) {
    if (exporter_)
        exporter_->OfferLines(module, lines, lineCount, PrefixBytes(module.size()),
                              fleet::UtcNanosecondsNow());
}

void FleetTap::CountLost(uint64_t lines) {
    if (exporter_) exporter_->CountLost(lines);
}

// Proxies of other machines' modules are theirs to export.
void FleetTap::ModuleChanged(const ModuleEntry& module) {
    if (!exporter_ || IsProxyConnection(module.connection)) return;
    fleet::FleetModule record;
    record.machine = exporter_->Name();
    record.name = module.name;
    record.description = module.description;
    record.debug = module.debug;
    for (const CategoryState& category : module.categories)
        record.categories.push_back(
            {category.name, category.description, category.enabled, category.level});
    for (const ActionEntry& action : module.actions)
        record.actions.push_back({action.name, action.description});
    // The record is keyed by module name, so a later change replaces the earlier record rather
    // than adding one.
    exporter_->UpdateModule(module.name, std::move(record));
}

void FleetTap::ModuleRemoved(const ModuleEntry& module) {
    if (exporter_ && !IsProxyConnection(module.connection))
        exporter_->UpdateModule(module.name, std::nullopt);
}

}  // namespace nxb
