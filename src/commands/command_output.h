#pragma once
// How the command system reports: WM_CMDOUTPUT and the other private messages, addressed to
// the main frame's active view or to the main frame. Sent lines are added at once and
// posted ones when the loop next runs, so a command's posted lines always follow all the
// lines it sent. Without a loop or an addressee nothing is sent or posted.
#include <cstdint>
#include <string>

#include "platform/message_loop.h"
#include "platform/messages.h"

namespace commands {

// Sends a line for OUT_TEXT, OUT_ECHO or OUT_MODULES_REFRESHED; the view copies the text
// while it handles the message.
void SendOutput(platform::OutputCode code, const std::string& text);

// Posts an output code whose line the view composes itself from `value`.
void PostOutput(platform::OutputCode code, uint32_t value = 0);

// Posts a private message with lParam 0 (and wParam 0 to the active view).
void PostToActiveView(uint32_t message);
void PostToMainFrame(uint32_t message, platform::WParam wParam = 0);

}  // namespace commands
