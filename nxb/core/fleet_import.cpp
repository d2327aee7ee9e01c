/*
 * Brings other machines' modules, lines and steering answers into the core, and sends the core's
 * control messages out as steering requests. Deliver takes the watcher's gathered events in one
 * batch and hands each to the sink as a module seen or gone, a line batch or a steering answer.
 * Steer records each request's connection and sequence under a fresh id, so the matching answer
 * reaches the client that asked. Steering answers reach the watcher through the callback set in
 * the constructor and come back among its events.
 */
#include "core/fleet_import.h"

#include <algorithm>
#include <iterator>

namespace nxb {
namespace {

ImportedModule Imported(const fleet::FleetModule& module) {
    ImportedModule imported;
    imported.machine = module.machine;
    imported.definition.name = module.name;
    imported.definition.description = module.description;
    imported.debug = module.debug;
    for (const fleet::FleetCategory& category : module.categories) {
        imported.definition.categories.push_back(
            {category.name, category.description, category.level});
        // Enabled flags sit in a list beside the definition, one per category in the same order.
        imported.enabled.push_back(category.enabled);
    }
    for (const fleet::FleetAction& action : module.actions)
        imported.definition.actions.push_back({action.name, action.description});
    return imported;
}

fleet::ControlOperation Operation(const wire::ControlMessage& message) {
    fleet::ControlOperation operation;
    operation.index = message.index;
    switch (message.type) {
        case wire::MessageType::Debug:
            // What the module does: its own switch and the global one of this core.
            operation.kind = fleet::ControlOperation::Kind::kDebug;
            // On only when both switches are on: a global switch that is off with the module's
            // switch on sends off.
            operation.on = message.globalDebug && message.moduleDebug;
            break;
        case wire::MessageType::Category:
            operation.kind = fleet::ControlOperation::Kind::kCategory;
            operation.on = message.enabled;
            operation.level = message.level;
            break;
        // Any type other than Debug and Category becomes an action.
        default:
            operation.kind = fleet::ControlOperation::Kind::kAction;
            std::copy(std::begin(message.parameters), std::end(message.parameters),
                      operation.parameters);
            break;
    }
    return operation;
}

}  // namespace

FleetImport::FleetImport(const fleet::FleetOptions& options)
    : watch_(options.watch),
      watcher_(options),
      steering_(options,
                [this](fleet::SteerAnswer answer) { watcher_.Steered(std::move(answer)); }) {}

void FleetImport::Start() {
    watcher_.Start();
    steering_.Start();
}

void FleetImport::Stop() {
    // Steering stops before the watcher, the reverse of Start, because steering's answers are
    // passed into the watcher.
    steering_.Stop();
    watcher_.Stop();
}

void FleetImport::Steer(SteerRequest request) {
    fleet::SteerRequest steer;
    // Ids count up from nextSteer_, so each pending steer has its own key in steered_.
    steer.id = nextSteer_++;
    steer.machine = request.machine;
    steer.request.module = request.module;
    for (const wire::ControlMessage& message : request.messages)
        steer.request.operations.push_back(Operation(message));
    steered_[steer.id] = {request.connection, request.sequence};
    steering_.Send(std::move(steer));
}

void FleetImport::DeliverAnswer(const fleet::SteerAnswer& answer, ImportSink& sink) {
    auto it = steered_.find(answer.id);
    // An answer whose id is not pending, such as one already delivered, is dropped.
    if (it == steered_.end()) return;
    const auto [connection, sequence] = it->second;
    steered_.erase(it);
    sink.Steered(connection, sequence, answer.problem);
}

std::string FleetImport::TagOf(const std::string& machine) const {
    auto it = watch_.tags.find(machine);
    // A machine without a tag in the watch options gets an empty tag.
    return it == watch_.tags.end() ? std::string() : it->second;
}

void FleetImport::Deliver(ImportSink& sink) {
    uint64_t lost = 0;
    watcher_.Take(&events_, &lost);
    for (const fleet::WatchEvent& event : events_) {
        switch (event.kind) {
            case fleet::WatchEvent::Kind::kModule:
                DeliverModule(event.module, sink);
                break;
            case fleet::WatchEvent::Kind::kModuleGone:
                sink.ModuleGone(event.module.machine, event.module.name);
                break;
            case fleet::WatchEvent::Kind::kBatch:
                DeliverBatch(event.batch, sink);
                break;
            case fleet::WatchEvent::Kind::kSteered:
                DeliverAnswer(event.answer, sink);
                break;
        }
    }
    events_.clear();
    // Events lost in the watcher's own queue are reported once, after all the events that did
    // arrive.
    if (lost != 0) sink.Lost(lost);
}

void FleetImport::DeliverModule(const fleet::FleetModule& module, ImportSink& sink) const {
    ImportedModule imported = Imported(module);
    imported.tag = TagOf(module.machine);
    sink.ModuleSeen(imported);
}

// A batch that reports lines lost on the exporting side carries only the loss line, which this
// core writes as its own.
void FleetImport::DeliverBatch(const fleet::LineBatch& batch, ImportSink& sink) {
    // Such a batch's lines, if any, are not passed on.
    if (batch.lost != 0) {
        sink.Lost(batch.lost);
        return;
    }
    // lines_ is cleared and refilled for each batch, so one batch's lines last only until the
    // next.
    lines_.clear();
    for (const fleet::FleetLine& line : batch.lines)
        lines_.push_back({line.utcNanoseconds, line.text});
    sink.Lines(batch.machine, TagOf(batch.machine), batch.module, lines_);
}

}  // namespace nxb
