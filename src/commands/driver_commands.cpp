// The command forms that begin with a driver name: listing, category mask, category toggle,
// category level and actions.
#include "commands/command_reports.h"
#include "commands/module_entry.h"
#include "commands/number_conversion.h"
#include "commands/text_case.h"

namespace commands {

// The forms are tried in a fixed order, so with two or three tokens a word that names both a
// category and an action acts as the category. The first pass matches against the lists as last
// fetched and confirms levels in the long form. Only when nothing matches are the lists read again
// and matched once more, this time with the short form.
bool ModuleEntry::RunDriverCommand(const Tokens& tokens, int count) {
    if (count == 1) {
        ListCommands();
        return true;
    }
    // Compared as text: "00" or "0x0" name a category or action instead.
    if (count == 3 && tokens[1] == "0") {
        SetCategoryMask(tokens[2]);
        return true;
    }
    if (RunCategoryCommand(tokens, count, Confirmation::kLong)) return true;
    if (RunActionCommand(tokens, count)) return true;
    // The driver may have changed its lists since the registry was read.
    FetchCategories();
    FetchActions();
    if (RunCategoryCommand(tokens, count, Confirmation::kShort)) return true;
    if (RunActionCommand(tokens, count)) return true;
    reports_.PostOutput(OutputCode::kCommandNotFound);
    return false;
}

// A category takes its toggle (2 tokens) or its level (3 tokens); with more tokens the
// word may still name an action.
bool ModuleEntry::RunCategoryCommand(const Tokens& tokens, int count, Confirmation form) {
    if (count != 2 && count != 3) return false;
    for (uint32_t i = 0; i < categoryCount_; ++i) {
        if (!EqualsIgnoringCase(FieldText(categories_[i].name), tokens[1])) continue;
        if (count == 2) {
            // The match alone makes the result true; whether the core accepted the switch is left
            // in lastResult_.
            ToggleCategory(i);
        } else {
            SetCategoryLevel(i, tokens[2], form);
        }
        return true;
    }
    return false;
}

bool ModuleEntry::RunActionCommand(const Tokens& tokens, int count) {
    for (uint32_t i = 0; i < actions_.size(); ++i) {
        if (!EqualsIgnoringCase(FieldText(actions_[i].name), tokens[1])) continue;
        // Any token count from 2 up reaches here, so an action takes 0 to 3 numbers.
        RunAction(i, tokens, count);
        return true;
    }
    return false;
}

void ModuleEntry::SetCategoryMask(std::string_view maskToken) {
    // The mask token goes through ConvertNumber; the core's answer lands in lastResult_, and the
    // refetch below then overwrites it.
    lastResult_ = link_.SetCategoryMask(driverId_, ConvertNumber(maskToken));
    // Show the categories as the mask left them.
    FetchCategories();
}

void ModuleEntry::SetCategoryLevel(uint32_t index, std::string_view levelToken, Confirmation form) {
    driverlink::CategoryRecord& category = categories_[index];
    const uint32_t level = ConvertLevel(levelToken);
    const std::string name(FieldText(category.name));
    const std::string description(FieldText(category.description));
    const std::string levelText = std::to_string(level);

    lastResult_ = link_.SetCategoryLevel(driverId_, category.categoryId, level);
    // On failure the cached record keeps its old level and state; only the failure line is sent.
    if (lastResult_ != driverlink::kResultOk) {
        reports_.SendLine(OutputCode::kText,
                          "Failed: Setting " + name + " " + description + " to " + levelText);
        return;
    }
    // The copy follows the core: a level of 0 marks the category off, any other level on.
    ApplyLevel(category, level);
    if (form == Confirmation::kLong) {
        // Long form, for driver "drv" and category "io" (disk) set to 3: drv: Set "io"  (disk) to
        // 3.
        reports_.SendLine(OutputCode::kText,
                          name_ + ": Set \"" + name + "\"  (" + description + ") to " + levelText);
    } else {
        reports_.SendLine(OutputCode::kText,
                          "Set " + name + " " + description + " to " + levelText);
    }
}

bool ModuleEntry::ToggleCategory(uint32_t index) {
    driverlink::CategoryRecord& category = categories_[index];
    // Only 0 counts as off, so any nonzero enabled value switches to 0; the cached state changes
    // only after the core accepts.
    const uint32_t state = category.enabled == 0 ? 1 : 0;
    lastResult_ = link_.SwitchCategory(driverId_, category.categoryId, state);
    if (lastResult_ != driverlink::kResultOk) return false;
    category.enabled = state;
    return true;
}

bool ModuleEntry::RunAction(uint32_t index, const Tokens& tokens, int count) {
    uint32_t parameters[3] = {0, 0, 0};
    // Tokens 3 to 5 fill the three parameters in order and absent ones stay 0, so "drv reset 7"
    // sends 7, 0, 0.
    for (int i = 2; i < count && i < kMaxTokens; ++i) parameters[i - 2] = ConvertNumber(tokens[i]);
    lastResult_ = link_.ExecuteAction(driverId_, actions_[index].actionId, parameters[0],
                                      parameters[1], parameters[2]);
    return lastResult_ == driverlink::kResultOk;
}

void ModuleEntry::ListCommands() {
    // Both lists are read again first, so the listing shows the core's current state rather than
    // the cache.
    FetchCategories();
    FetchActions();
    reports_.SendLine(OutputCode::kText, "-- CATEGORIES --");
    for (uint32_t i = 0; i < categoryCount_; ++i) {
        const driverlink::CategoryRecord& category = categories_[i];
        // Only an enabled value of exactly 1 shows the level: a category on at level 3 prints
        // "[3]", one that is off prints "[off]".
        const std::string state =
            category.enabled == 1 ? std::to_string(category.level) : std::string("off");
        reports_.SendLine(OutputCode::kText, std::string(FieldText(category.name)) + "   (" +
                                                 std::string(FieldText(category.description)) +
                                                 ")   [" + state + "]");
    }
    reports_.SendLine(OutputCode::kText, "-- ACTIONS --");
    if (actions_.empty()) {
        reports_.SendLine(OutputCode::kText, "There are no actions");
        return;
    }
    for (const driverlink::ActionRecord& action : actions_) {
        reports_.SendLine(OutputCode::kText, std::string(FieldText(action.name)) + "   (" +
                                                 std::string(FieldText(action.description)) + ")");
    }
}

}  // namespace commands
