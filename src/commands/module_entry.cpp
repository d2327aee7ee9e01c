/*
 * Keeps one driver's snapshot in step with the core. The constructor copies the record's fields
 * and then reads both lists; later commands read the lists again, or patch the copy after a
 * request succeeds. Every request to the link overwrites lastResult_, so it holds the answer to
 * the last call made, whichever method made it.
 */
#include "commands/module_entry.h"

#include <algorithm>

#include "commands/command_reports.h"
#include "commands/number_conversion.h"
#include "commands/text_case.h"

namespace commands {

ModuleEntry::ModuleEntry(const driverlink::ClientDriverRecord& record, driverlink::DriverLink& link,
                         CommandReports& reports)
    : link_(link),
      reports_(reports),
      name_(FieldText(record.name)),
      description_(FieldText(record.description)),
      driverId_(record.driverId) {
    FetchCategories();
    FetchActions();
}

void ModuleEntry::FetchCategories() {
    // The reply lands in a local buffer and reaches categories_ only on success, capped at
    // kMaxCategories records.
    std::array<driverlink::CategoryRecord, driverlink::kMaxCategories> reply{};
    uint32_t count = 0;
    lastResult_ = link_.GetListOfCategories(driverId_, &count, reply.data());
    if (lastResult_ != driverlink::kResultOk) return;
    categoryCount_ = std::min(count, driverlink::kMaxCategories);
    std::copy_n(reply.begin(), categoryCount_, categories_.begin());
}

void ModuleEntry::FetchActions() {
    actions_.clear();
    uint32_t announced = 0;
    // The first call asks only for the count, with no buffer; the second reads that many records.
    lastResult_ = link_.GetListOfActions(driverId_, 0, nullptr, &announced);
    if (lastResult_ != driverlink::kResultOk) return;

    std::vector<driverlink::ActionRecord> reply(announced);
    uint32_t copied = 0;
    // If the list shrank between the calls, copied is smaller: with announced 4 and copied 3, 3
    // records are kept.
    lastResult_ = link_.GetListOfActions(driverId_, announced, reply.data(), &copied);
    if (lastResult_ != driverlink::kResultOk) return;
    // With no room asked for, the reply's count is the core's count, not records copied.
    reply.resize(std::min(copied, announced));
    actions_ = std::move(reply);
}

bool ModuleEntry::GetCategory(driverlink::CategoryRecord& out, uint32_t index) const {
    if (index >= categoryCount_) return false;
    out = categories_[index];
    return true;
}

bool ModuleEntry::GetAction(driverlink::ActionRecord& out, uint32_t index) const {
    if (index >= actions_.size()) return false;
    out = actions_[index];
    return true;
}

void ModuleEntry::ApplyLevel(driverlink::CategoryRecord& category, uint32_t level) {
    category.level = level;
    category.enabled = level != 0 ? 1 : 0;
}

void ModuleEntry::ApplyLevelToAllCategories(uint32_t level) {
    for (uint32_t i = 0; i < categoryCount_; ++i) ApplyLevel(categories_[i], level);
}

void ModuleEntry::SetDriverLevelCommand(std::string_view levelToken) {
    const uint32_t level = ConvertLevel(levelToken);
    lastResult_ = link_.SetDriverLevel(driverId_, level);
    // The copy and the confirmation line follow whatever the core answered; its answer stays in
    // lastResult_.
    ApplyLevelToAllCategories(level);
    reports_.SendLine(OutputCode::kText, name_ + " level: " + std::to_string(level));
}

void ModuleEntry::SwitchDriverDebugCommand(std::string_view statusToken) {
    // "7" or any other nonzero number gives 1 and "on"; "0" gives 0 and "off".
    const uint32_t state = ConvertNumber(statusToken) != 0 ? 1 : 0;
    lastResult_ = link_.SwitchDriverDebug(driverId_, state);
    reports_.SendLine(OutputCode::kText,
                      name_ + ": debug output has been switched " + (state != 0 ? "on" : "off"));
}

}  // namespace commands
