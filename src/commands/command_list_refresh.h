#pragma once
// The rules of the Modules panel's command list, apart from any widget: which rows show a
// driver's categories and actions with which icon, when the rows shown can be brought up to
// date by changing icons and when they must be listed anew, and which command line a
// double-click on a row runs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_interpreter.h"
#include "driverlink/protocol.h"

namespace commands {

// The icons of the command list, numbered as the list's images.
enum class CommandIcon { kOn = 0, kOff = 1, kAction = 2, kSeparator = 3 };

// One row of the command list: the command's name, its description and its icon.
struct CommandRow {
    std::string name;
    std::string description;
    CommandIcon icon = CommandIcon::kOff;

    bool operator==(const CommandRow&) const = default;
};

// What the command list shows: whose commands, and the rows in list order.
struct ShownCommandList {
    std::string driver;
    std::vector<CommandRow> rows;

    bool operator==(const ShownCommandList&) const = default;
};

// What the Modules panel shows, as plain values that the panel keeps beside its widgets: the
// driver list's names in list order, as the core reported them, and the command list.
struct ShownModules {
    std::vector<std::string> drivers;
    ShownCommandList commands;
};

// The position of the driver named `name` (case ignored) in the driver list.
std::optional<size_t> FindDriver(const std::vector<std::string>& drivers, std::string_view name);

// The interpreter's copy of one driver's categories and actions, each in the driver's order.
struct DriverCommands {
    std::string driver;
    std::vector<driverlink::CategoryRecord> categories;
    std::vector<driverlink::ActionRecord> actions;
};

// Reads the driver's lists from the registry by name, without rebuilding it. A driver that
// is not registered has none.
DriverCommands ReadDriverCommands(const CommandInterpreter& interpreter, std::string_view driver);

struct IconChange {
    size_t row;
    CommandIcon icon;

    bool operator==(const IconChange&) const = default;
};

// Either icon changes to apply to the rows shown, or the rows that replace them all.
struct CommandListChange {
    bool rebuild = false;
    std::vector<IconChange> iconChanges;  // when not rebuilt
    std::vector<CommandRow> rows;         // when rebuilt: categories in order, then actions
};

// Brings the shown list in line with the driver's commands. The rows stay when they are the
// same driver's and every category and action still has a row of its name (case ignored);
// then only category rows whose on/off icon no longer matches change. Otherwise the list is
// rebuilt, so the descriptions shown are always the selected driver's own.
CommandListChange DecideCommandListChange(const ShownCommandList& shown,
                                          const DriverCommands& commands);

// Brings the copy of the shown list to what it shows once the change for the driver's
// commands has been applied to the list on screen.
void ApplyCommandListChange(ShownCommandList& shown, std::string_view driver,
                            const CommandListChange& change);

// The icon a category shows: the separator for a name starting with "---", else on or off.
CommandIcon CategoryIcon(const driverlink::CategoryRecord& category);

// A double-click on a category row switches it: the line to run and the row's next icon.
struct CategorySwitch {
    std::string line;
    CommandIcon icon;

    bool operator==(const CategorySwitch&) const = default;
};

// "<module> <command>  10" for a category that is off, "<module> <command>  0" for one that is
// on; action and separator rows run nothing.
std::optional<CategorySwitch> SwitchOnDoubleClick(std::string_view module, const CommandRow& row);

}  // namespace commands
