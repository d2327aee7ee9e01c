/*
 * Applies the control requests that other machines send. Deliver takes every request the responder
 * has gathered, turns each operation into a control message, applies the list to the request's
 * module through the control port, and answers the request's reply subject with the port's result.
 */
#include "core/fleet_control.h"

#include <algorithm>
#include <iterator>

namespace nxb {
namespace {

// Fields that the operation's kind does not use keep the message's defaults.
wire::ControlMessage Message(const fleet::ControlOperation& operation) {
    wire::ControlMessage message;
    message.index = operation.index;
    switch (operation.kind) {
        case fleet::ControlOperation::Kind::kDebug:
            message.type = wire::MessageType::Debug;
            message.moduleDebug = operation.on;
            break;
        case fleet::ControlOperation::Kind::kCategory:
            message.type = wire::MessageType::Category;
            message.enabled = operation.on;
            message.level = operation.level;
            break;
        case fleet::ControlOperation::Kind::kAction:
            message.type = wire::MessageType::Action;
            std::copy(std::begin(operation.parameters), std::end(operation.parameters),
                      message.parameters);
            break;
    }
    return message;
}

}  // namespace

void FleetControl::Deliver(ControlPort& port) {
    responder_.Take(&pending_);
    for (const fleet::PendingControl& pending : pending_) {
        std::vector<wire::ControlMessage> messages;
        for (const fleet::ControlOperation& operation : pending.request.operations)
            messages.push_back(Message(operation));
        responder_.Answer(pending.replySubject, port.Apply(pending.request.module, messages));
    }
    // Clearing the vector keeps its storage for the next Take.
    pending_.clear();
}

}  // namespace nxb
