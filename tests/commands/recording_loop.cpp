/*
 * RecordingLoop replaces the platform message loop for tests. Send records a message and hands it
 * to its receiver at once, while Post only queues it, and Drain later records and delivers the
 * queue in order. Each record reads as how it came ('S' or 'P'), the receiver's name, and the
 * message. The name comes from NamedReceiver and is "?" for any other receiver. WM_CMDOUTPUT
 * messages are described by their output code, and other messages by name. TakeHandled returns the
 * records and clears them.
 */
#include "recording_loop.h"

#include <map>

#include "platform/messages.h"

namespace commandtest {
namespace {

// Any message missing from the table is shown as "message" with its number.
std::string MessageName(uint32_t message) {
    static const std::map<uint32_t, std::string> names = {
        {platform::WM_REFRESHCOMMANDS, "refreshcommands"},
        {platform::WM_REFRESHMODULES, "refreshmodules"},
        {platform::WM_TOGGLELOG, "togglelog"},
        {platform::WM_CLOSELOG, "closelog"},
    };
    auto it = names.find(message);
    return it == names.end() ? "message " + std::to_string(message) : it->second;
}

// The output code and what the view would read from lParam for it. A text is valid only
// while it is sent, so a posted one is marked instead of read.
std::string OutputText(char how, platform::WParam code, platform::LParam lParam) {
    // Only a sent lParam is read as a text; a posted pointer may no longer be valid by the time
    // Drain runs.
    auto text = [how, lParam] {
        if (how != 'S') return std::string("(posted text)");
        if (lParam == 0) return std::string("(null)");
        return std::string(reinterpret_cast<const char*>(lParam));
    };
    switch (code) {
        case platform::OUT_TEXT:
            return "text " + text();
        case platform::OUT_ECHO:
            return "echo " + text();
        case platform::OUT_MODULES_REFRESHED:
            return "refreshed[" + text() + "]";
        case platform::OUT_COMMAND_NOT_FOUND:
            return "notfound";
        case platform::OUT_LEVEL_SYNTAX:
            return "levelsyntax";
        case platform::OUT_ALL_LEVEL:
            // For these codes lParam holds a number, not a pointer to text.
            return "alllevel " + std::to_string(lParam);
        case platform::OUT_NO_SUCH_DRIVER:
            return "nodriver";
        case platform::OUT_HELP:
            return "help";
        case platform::OUT_DEBUG_SYNTAX:
            return "debugsyntax";
        case platform::OUT_ALL_DEBUG:
            return "alldebug " + std::to_string(lParam);
    }
    // A code that no case matches is shown by its number.
    return "code " + std::to_string(code);
}

}  // namespace

void RecordingLoop::Post(platform::MessageReceiver* target, uint32_t message,
                         platform::WParam wParam, platform::LParam lParam) {
    queue_.push_back({target, message, wParam, lParam});
}

intptr_t RecordingLoop::Send(platform::MessageReceiver* target, uint32_t message,
                             platform::WParam wParam, platform::LParam lParam) {
    // The message is recorded before it is handled, so anything the handler sends appears after
    // it.
    Record('S', target, message, wParam, lParam);
    return target->HandleMessage(message, wParam, lParam);
}

void RecordingLoop::Drain() {
    while (!queue_.empty()) {
        // The entry is copied out before it is popped, and any posts the handler makes join the
        // queue and are handled in this same loop.
        Posted posted = queue_.front();
        queue_.pop_front();
        Record('P', posted.target, posted.message, posted.wParam, posted.lParam);
        posted.target->HandleMessage(posted.message, posted.wParam, posted.lParam);
    }
}

std::vector<std::string> RecordingLoop::TakeHandled() {
    std::vector<std::string> handled;
    // Swapping leaves handled_ empty for the next round.
    handled.swap(handled_);
    return handled;
}

void RecordingLoop::Record(char how, platform::MessageReceiver* target, uint32_t message,
                           platform::WParam wParam, platform::LParam lParam) {
    // For a receiver that is not a NamedReceiver, the cast gives null and the name is shown as
    // "?".
    const auto* named = dynamic_cast<NamedReceiver*>(target);
    std::string text = std::string(1, how) + " " + (named ? named->Name() : "?") + " ";
    text +=
        message == platform::WM_CMDOUTPUT ? OutputText(how, wParam, lParam) : MessageName(message);
    handled_.push_back(text);
}

}  // namespace commandtest
