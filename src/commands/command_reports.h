#pragma once
// How the command system reports to the user interface: lines for the trace list and
// requests to the view and the frame. Sent lines are in the list when the call returns;
// posted calls run on the user-interface thread after the current handler, in the order
// posted, so a command's posted lines always follow all the lines it sent.
#include <cstdint>
#include <string>

namespace commands {

// What a line of command output says. The numbers are the monitor's output codes.
enum class OutputCode : uint32_t {
    kText = 0,               // sent: the text as given
    kCommandNotFound = 2,    // posted
    kLevelSyntax = 3,        // posted
    kAllLevel = 4,           // posted, with the level
    kNoSuchDriver = 5,       // posted
    kHelp = 7,               // posted
    kDebugSyntax = 8,        // posted
    kAllDebug = 9,           // posted, with 1 or 0
    kModulesRefreshed = 10,  // sent, with the (empty) line
    kEcho = 11,              // sent: the line as entered
};

class CommandReports {
  public:
    virtual ~CommandReports() = default;

    // kText, kEcho or kModulesRefreshed with its text.
    virtual void SendLine(OutputCode code, const std::string& text) = 0;
    // A code whose line is composed from `value` when it runs.
    virtual void PostOutput(OutputCode code, uint32_t value = 0) = 0;
    // ".log" and ".close" for the view.
    virtual void PostToggleLog() = 0;
    virtual void PostCloseLog() = 0;
    // The Modules panel reads its lists again.
    virtual void PostRefreshCommands() = 0;
    virtual void PostRefreshModules() = 0;
};

// The window's lists of the registered drivers and their commands, which the refresh
// requests reach; the console has none.
class ModuleListRefresh {
  public:
    virtual ~ModuleListRefresh() = default;
    virtual void RefreshCommandList() = 0;
    virtual void RefreshModuleList() = 0;
};

}  // namespace commands
