#pragma once
// The one command interpreter of the monitor: it holds the module registry, splits a command
// line into tokens and dispatches it to a dot command or to a command of one driver.
#include <cstdint>
#include <string_view>

#include "commands/command_reports.h"
#include "commands/command_tokens.h"
#include "commands/module_registry.h"
#include "commands/registry_refresh_limit.h"
#include "driverlink/driver_link.h"

namespace commands {

class CommandInterpreter {
  public:
    // Reads the registry from the core over `link`, whose connection is open by now. The
    // commands report through `reports`. Both must outlive the interpreter.
    CommandInterpreter(driverlink::DriverLink& link, CommandReports& reports);

    CommandReports& Reports() const { return reports_; }

    // Runs one command line. Only its first 255 characters are taken. Always returns 1.
    int Execute(std::string_view text);

    // The registry's operations. None rebuilds it except RefreshRegistry and GetModuleCount.
    void RefreshRegistry() { registry_.Refresh(); }
    ModuleEntry* FindModule(std::string_view token) const { return registry_.FindModule(token); }
    bool IsModuleName(std::string_view word) const { return registry_.IsModuleName(word); }
    // IsModuleName, and when the word names no module known, refreshes the registry and the
    // Modules panel (a few times a second at most) and looks once more: the module may have
    // registered since.
    bool IsModuleNameRefreshing(std::string_view word);
    // Refreshes the registry, and the Modules panel with it, when modules registered or ended.
    RegistryCheck RefreshRegistryIfChanged();
    uint32_t GetModuleCount();
    bool GetClientDriver(driverlink::ClientDriverRecord& out, uint32_t index) const {
        return registry_.GetClientDriver(out, index);
    }
    uint32_t GetCategoryCount(std::string_view driverName) const;
    uint32_t GetActionCount(std::string_view driverName) const;
    bool GetCategory(driverlink::CategoryRecord& out, std::string_view driverName,
                     uint32_t index) const;
    bool GetAction(driverlink::ActionRecord& out, std::string_view driverName,
                   uint32_t index) const;
    int LastResult() const { return registry_.LastResult(); }

    // The tokens of the current line; slots at or beyond TokenCount hold nothing of it.
    int TokenCount() const { return tokenCount_; }
    const Tokens& CurrentTokens() const { return tokens_; }

  private:
    void Tokenize(std::string_view line);
    void RunDriverCommand();

    CommandReports& reports_;
    ModuleRegistry registry_;
    RegistryRefreshLimit refreshLimit_;
    int tokenCount_ = 0;
    Tokens tokens_;
};

}  // namespace commands
