/*
 * RecordingReports records the interpreter's reports as the same texts RecordingLoop produces,
 * without any real receivers. SendLine records a line at once, while PostOutput and Post queue
 * theirs until Drain records them in order. A record is kept only if its receiver is present at
 * the moment it is taken. That is how tests with the view removed see only the frame's messages,
 * and see none once the frame is also gone.
 */
#include "recording_reports.h"

namespace commandtest {
namespace {

using commands::OutputCode;

std::string OutputText(OutputCode code, const std::string& text, uint32_t value) {
    switch (code) {
        case OutputCode::kText:
            return "text " + text;
        case OutputCode::kEcho:
            return "echo " + text;
        case OutputCode::kModulesRefreshed:
            return "refreshed[" + text + "]";
        case OutputCode::kCommandNotFound:
            return "notfound";
        case OutputCode::kLevelSyntax:
            return "levelsyntax";
        case OutputCode::kAllLevel:
            return "alllevel " + std::to_string(value);
        case OutputCode::kNoSuchDriver:
            return "nodriver";
        case OutputCode::kHelp:
            return "help";
        case OutputCode::kDebugSyntax:
            return "debugsyntax";
        case OutputCode::kAllDebug:
            return "alldebug " + std::to_string(value);
    }
    // A code that no case matches is shown by its number.
    return "code " + std::to_string(uint32_t(code));
}

}  // namespace

void RecordingReports::SendLine(OutputCode code, const std::string& text) {
    // A sent line carries only text, so its value is 0.
    Take('S', "view", OutputText(code, text, 0));
}

void RecordingReports::PostOutput(OutputCode code, uint32_t value) {
    // A posted output carries only a value, so any code that shows text prints it empty.
    Post("view", OutputText(code, {}, value));
}

void RecordingReports::Post(std::string receiver, std::string what) {
    queue_.push_back({std::move(receiver), std::move(what)});
}

void RecordingReports::Drain() {
    while (!queue_.empty()) {
        Posted posted = std::move(queue_.front());
        queue_.pop_front();
        Take('P', posted.receiver, posted.what);
    }
}

std::vector<std::string> RecordingReports::TakeHandled() {
    std::vector<std::string> handled;
    handled.swap(handled_);
    return handled;
}

void RecordingReports::Take(char how, const std::string& receiver, const std::string& what) {
    // Any receiver other than "view" counts as the frame. Presence is checked when a record is
    // taken, so for a post it is checked at Drain time, not when it was queued.
    const bool present = receiver == "view" ? viewPresent_ : framePresent_;
    if (present) handled_.push_back(std::string(1, how) + " " + receiver + " " + what);
}

}  // namespace commandtest
