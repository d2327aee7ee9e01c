/*
 * Shows a message through the installed handler, or with none writes "caption: text" to standard
 * error and flushes it.
 */
#include "platform/message_box.h"

#include <cstdio>

#include "base/replaceable.h"

namespace platform {
namespace {

Replaceable<MessageBoxHandler>& Handler() {
    static Replaceable<MessageBoxHandler> handler;
    return handler;
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption) {
    // An empty handler converts to false and falls through to standard error.
    if (MessageBoxHandler handler = Handler().Get()) {
        handler(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler().Set(std::move(handler));
}

}  // namespace platform
