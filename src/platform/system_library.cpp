#include "platform/system_library.h"

#include <strings.h>

#include <string_view>

#include "base/event.h"

namespace platform {
namespace {

// The one library the stand-in knows; its address serves as the handle.
int kernel32Marker;

uint32_t OpenVxDHandle(uint32_t eventHandle) {
    return VxdTokenForEvent(eventHandle);
}

}  // namespace

LibraryHandle LoadSystemLibrary(const char* name) {
    return strcasecmp(name, "KERNEL32") == 0 ? &kernel32Marker : nullptr;
}

void* FindLibraryFunction(LibraryHandle library, const char* name) {
    if (library != &kernel32Marker) return nullptr;
    if (std::string_view(name) != "OpenVxDHandle") return nullptr;
    return reinterpret_cast<void*>(&OpenVxDHandle);
}

void FreeSystemLibrary(LibraryHandle) {}

}  // namespace platform
