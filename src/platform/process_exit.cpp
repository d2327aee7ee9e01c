/*
 * Ends the process through an installed handler or, with none, std::_Exit.
 */
#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>

#include "base/replaceable.h"

namespace platform {
namespace {

Replaceable<ExitHandler>& Handler() {
    static Replaceable<ExitHandler> handler;
    return handler;
}

}  // namespace

void ExitProcess(int code) {
    if (ExitHandler handler = Handler().Get()) {
        handler(code);
        return;
    }
    // std::_Exit runs no atexit handlers and flushes no streams, so both are flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void SetExitHandler(ExitHandler handler) {
    Handler().Set(std::move(handler));
}

}  // namespace platform
