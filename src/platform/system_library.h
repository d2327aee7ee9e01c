#pragma once
// Stand-ins for LoadLibraryA("KERNEL32") / GetProcAddress("OpenVxDHandle") / FreeLibrary:
// the 9x form finds the function that turns its event into a token for the core this way.
#include <cstdint>

namespace platform {

using LibraryHandle = void*;
using OpenVxDHandleFunction = uint32_t (*)(uint32_t eventHandle);

// Only "KERNEL32" (any case) loads; null otherwise.
LibraryHandle LoadSystemLibrary(const char* name);
// Only "OpenVxDHandle" is found in it; null otherwise.
void* FindLibraryFunction(LibraryHandle library, const char* name);
void FreeSystemLibrary(LibraryHandle library);

}  // namespace platform
