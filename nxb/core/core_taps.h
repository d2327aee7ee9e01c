#pragma once
// Where the core shows what it takes to a watcher beside the monitor, such as an exporter to
// other machines. Both are called on the core's thread and must not wait.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nxb {

struct ModuleEntry;

class LineTap {
  public:
    virtual ~LineTap() = default;
    // Lines of one module as the core took them from its ring: "<name> <time> <text>", each
    // ended by NUL; lineCount of them.
    virtual void TakeLines(std::string_view module, std::string_view lines, size_t lineCount) = 0;
    // Lines the module's writers dropped before the core could take them.
    virtual void CountLost(uint64_t lines) = 0;
};

class ModuleWatch {
  public:
    virtual ~ModuleWatch() = default;
    // A module registered or one of its switches, levels or categories changed.
    virtual void ModuleChanged(const ModuleEntry& module) = 0;
    virtual void ModuleRemoved(const ModuleEntry& module) = 0;
};

// What watches the core besides its monitor; null parts watch nothing.
struct CoreTaps {
    LineTap* lines = nullptr;
    ModuleWatch* modules = nullptr;
};

}  // namespace nxb
