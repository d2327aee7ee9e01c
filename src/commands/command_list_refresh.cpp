/*
 * Turns one driver's categories and actions into command-list rows and decides whether the rows
 * shown can just change icons or must be listed anew. ReadDriverCommands copies the driver's
 * records, DecideCommandListChange compares them with the plain copy of the shown list, and
 * ApplyCommandListChange brings that copy to match once the same change has reached the widget.
 * Keeping the copy and the screen in step is what lets the next decision be made without reading
 * the widget.
 */
#include "commands/command_list_refresh.h"

#include <algorithm>

#include "commands/text_case.h"

namespace commands {
namespace {

// The position of the first item whose name equals `name`, case ignored.
template <typename Item, typename NameOf>
std::optional<size_t> FindNamed(const std::vector<Item>& items, std::string_view name,
                                NameOf nameOf) {
    // A linear search; with duplicate names the first match wins.
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) {
        return EqualsIgnoringCase(nameOf(item), name);
    });
    if (found == items.end()) return std::nullopt;
    return size_t(found - items.begin());
}

std::optional<size_t> FindRow(const std::vector<CommandRow>& rows, std::string_view name) {
    return FindNamed(rows, name, [](const CommandRow& row) { return std::string_view(row.name); });
}

bool IsOnOffIcon(CommandIcon icon) {
    return icon == CommandIcon::kOn || icon == CommandIcon::kOff;
}

CommandIcon OnOffIcon(const driverlink::CategoryRecord& category) {
    return category.enabled != 0 ? CommandIcon::kOn : CommandIcon::kOff;
}

// The icon changes that bring the rows up to date, or nothing when a category or an action
// has no row of its name.
std::optional<std::vector<IconChange>> IconChangesInPlace(const std::vector<CommandRow>& rows,
                                                          const DriverCommands& commands) {
    std::vector<IconChange> changes;
    for (const driverlink::CategoryRecord& category : commands.categories) {
        const std::optional<size_t> row = FindRow(rows, FieldText(category.name));
        // One category without a row of its name forces a rebuild of the whole list.
        if (!row) return std::nullopt;
        const CommandIcon shown = rows[*row].icon;
        // Separator rows are never changed in place: their icon is not an on/off one, so the
        // category's enabled flag is ignored for them.
        if (IsOnOffIcon(shown) && shown != OnOffIcon(category)) {
            changes.push_back({*row, OnOffIcon(category)});
        }
    }
    for (const driverlink::ActionRecord& action : commands.actions) {
        // Actions are checked only for a row of their name, since their icon never changes.
        if (!FindRow(rows, FieldText(action.name))) return std::nullopt;
    }
    return changes;
}

std::vector<CommandRow> AllRows(const DriverCommands& commands) {
    std::vector<CommandRow> rows;
    rows.reserve(commands.categories.size() + commands.actions.size());
    // Categories come first and then actions, the order and count that DecideCommandListChange
    // compares against.
    for (const driverlink::CategoryRecord& category : commands.categories) {
        rows.push_back({std::string(FieldText(category.name)),
                        std::string(FieldText(category.description)), CategoryIcon(category)});
    }
    for (const driverlink::ActionRecord& action : commands.actions) {
        rows.push_back({std::string(FieldText(action.name)),
                        std::string(FieldText(action.description)), CommandIcon::kAction});
    }
    return rows;
}

}  // namespace

DriverCommands ReadDriverCommands(const CommandInterpreter& interpreter, std::string_view driver) {
    DriverCommands commands{.driver = std::string(driver), .categories = {}, .actions = {}};
    // The count is read first and each record is then filled by index; a record whose read fails
    // stays value-initialised.
    commands.categories.resize(interpreter.GetCategoryCount(driver));
    for (uint32_t i = 0; i < commands.categories.size(); ++i) {
        interpreter.GetCategory(commands.categories[i], driver, i);
    }
    commands.actions.resize(interpreter.GetActionCount(driver));
    for (uint32_t i = 0; i < commands.actions.size(); ++i) {
        interpreter.GetAction(commands.actions[i], driver, i);
    }
    return commands;
}

CommandListChange DecideCommandListChange(const ShownCommandList& shown,
                                          const DriverCommands& commands) {
    const size_t wanted = commands.categories.size() + commands.actions.size();
    // The driver name is compared exactly here, case included; with 3 categories and 2 actions, a
    // shown list of that driver with 5 rows is tried in place.
    if (shown.driver == commands.driver && shown.rows.size() == wanted) {
        if (auto changes = IconChangesInPlace(shown.rows, commands)) {
            return {.rebuild = false, .iconChanges = std::move(*changes), .rows = {}};
        }
    }
    return {.rebuild = true, .iconChanges = {}, .rows = AllRows(commands)};
}

void ApplyCommandListChange(ShownCommandList& shown, std::string_view driver,
                            const CommandListChange& change) {
    shown.driver = std::string(driver);
    if (change.rebuild) {
        shown.rows = change.rows;
        return;
    }
    for (const IconChange& iconChange : change.iconChanges) {
        // The row indices come from IconChangesInPlace on the same shown list, so this needs a
        // change decided from this very copy.
        shown.rows[iconChange.row].icon = iconChange.icon;
    }
}

std::optional<size_t> FindDriver(const std::vector<std::string>& drivers, std::string_view name) {
    return FindNamed(drivers, name,
                     [](const std::string& driver) { return std::string_view(driver); });
}

CommandIcon CategoryIcon(const driverlink::CategoryRecord& category) {
    // The separator test comes first, so a "---" category never shows on or off.
    if (FieldText(category.name).starts_with("---")) return CommandIcon::kSeparator;
    return OnOffIcon(category);
}

std::optional<CategorySwitch> SwitchOnDoubleClick(std::string_view module, const CommandRow& row) {
    if (!IsOnOffIcon(row.icon)) return std::nullopt;
    const bool switchOn = row.icon == CommandIcon::kOff;
    // Module "net" and an off row "trace" give "net trace  10" and the icon kOn; an on row gives
    // "net trace  0" and kOff.
    std::string line = std::string(module) + " " + row.name + " " + (switchOn ? " 10" : " 0");
    return CategorySwitch{std::move(line), switchOn ? CommandIcon::kOn : CommandIcon::kOff};
}

}  // namespace commands
