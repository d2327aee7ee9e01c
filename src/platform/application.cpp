/*
 * Gives one Application, created on first call, the same on every call.
 */
#include "platform/application.h"

namespace platform {

Application& Application::Instance() {
    static Application app;
    return app;
}

}  // namespace platform
