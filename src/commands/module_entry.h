#pragma once
// One client driver as last read from the core: its name, description and driver id, its
// debug categories and its actions, and the commands that address it by name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_reports.h"
#include "commands/command_tokens.h"
#include "driverlink/driver_link.h"

namespace commands {

class ModuleEntry {
  public:
    // Copies name, description and driver id, then reads the categories and the actions from
    // `link`. The commands report through `reports`. Both must outlive the entry.
    ModuleEntry(const driverlink::ClientDriverRecord& record, driverlink::DriverLink& link,
                CommandReports& reports);
    ModuleEntry(const ModuleEntry&) = delete;
    ModuleEntry& operator=(const ModuleEntry&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& Description() const { return description_; }
    uint32_t DriverId() const { return driverId_; }
    // Status of the most recent request made for this driver (0 = success).
    int LastResult() const { return lastResult_; }

    // Re-read the lists from the core. A failed read never leaves records no reply filled:
    // the categories stay as they were, the actions become none.
    void FetchCategories();
    void FetchActions();

    uint32_t GetCategoryCount() const { return categoryCount_; }
    uint32_t GetActionCount() const { return uint32_t(actions_.size()); }
    // Copy the record at `index`; false (output untouched) when there is none.
    bool GetCategory(driverlink::CategoryRecord& out, uint32_t index) const;
    bool GetAction(driverlink::ActionRecord& out, uint32_t index) const;

    // The monitor's copy after a level was set for all categories: every category gets the
    // level and is on unless the level is 0.
    void ApplyLevelToAllCategories(uint32_t level);

    // ".level L D" and ".debug S D" for this driver, with their confirmation lines.
    void SetDriverLevelCommand(std::string_view levelToken);
    void SwitchDriverDebugCommand(std::string_view statusToken);

    // A command line whose first token names this driver (1 to 5 tokens). True when the
    // second token named a form it carried out, false when it reported "not found".
    bool RunDriverCommand(const Tokens& tokens, int count);
    // Reads both lists again and shows them.
    void ListCommands();
    // Switches the category at `index` to the other state; true when the core accepted it.
    bool ToggleCategory(uint32_t index);
    // Runs the action at `index` with the numbers in tokens 3 to 5; true when accepted.
    bool RunAction(uint32_t index, const Tokens& tokens, int count);

  private:
    enum class Confirmation { kLong, kShort };

    bool RunCategoryCommand(const Tokens& tokens, int count, Confirmation form);
    bool RunActionCommand(const Tokens& tokens, int count);
    void SetCategoryMask(std::string_view maskToken);
    void SetCategoryLevel(uint32_t index, std::string_view levelToken, Confirmation form);
    static void ApplyLevel(driverlink::CategoryRecord& category, uint32_t level);

    driverlink::DriverLink& link_;
    CommandReports& reports_;
    std::string name_;
    std::string description_;
    uint32_t driverId_ = 0;
    uint32_t categoryCount_ = 0;
    std::array<driverlink::CategoryRecord, driverlink::kMaxCategories> categories_{};
    std::vector<driverlink::ActionRecord> actions_;
    int lastResult_ = 0;
};

}  // namespace commands
