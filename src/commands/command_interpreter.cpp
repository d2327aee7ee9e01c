/*
 * Splits each command line into at most kMaxTokens tokens, refreshes the module registry and
 * dispatches: a first token starting with '.' goes to the dot commands, and any other names a
 * driver module. The registry is read once at construction and again for every non-empty line. The
 * refreshing lookups tell the Modules panel through CommandReports only when the registry reports
 * a change.
 */
#include "commands/command_interpreter.h"

#include <algorithm>

#include "commands/command_reports.h"
#include "commands/dot_commands.h"

namespace commands {
namespace {

// Runs of these characters count as one delimiter, so no token is ever empty.
constexpr std::string_view kDelimiters = " ,\t\n";
constexpr size_t kMaxLineLength = 255;

}  // namespace

CommandInterpreter::CommandInterpreter(driverlink::DriverLink& link, CommandReports& reports)
    : reports_(reports), registry_(link, reports) {
    registry_.Refresh();
}

int CommandInterpreter::Execute(std::string_view text) {
    // The line ends at its first NUL, as a C string would.
    Tokenize(text.substr(0, std::min(text.find('\0'), kMaxLineLength)));
    // A line that is empty or made only of delimiters runs nothing.
    if (tokenCount_ == 0) return 1;

    registry_.Refresh();
    if (tokens_[0][0] == '.') {
        RunDotCommand(registry_, tokens_, tokenCount_);
    } else {
        RunDriverCommand();
    }
    return 1;
}

// Splits the line at runs of delimiters; tokens after the fifth are dropped.
void CommandInterpreter::Tokenize(std::string_view line) {
    tokenCount_ = 0;
    size_t start = line.find_first_not_of(kDelimiters);
    // "set, a\tb" gives "set", "a", "b"; when the last token reaches the end, `end` is npos,
    // substr takes the rest and the next search returns npos, which ends the loop.
    while (start != std::string_view::npos && tokenCount_ < kMaxTokens) {
        const size_t end = line.find_first_of(kDelimiters, start);
        tokens_[tokenCount_++] = line.substr(start, end - start);
        start = line.find_first_not_of(kDelimiters, end);
    }
}

void CommandInterpreter::RunDriverCommand() {
    // An unknown first token posts kCommandNotFound and runs nothing.
    ModuleEntry* entry = registry_.FindModuleRefreshing(tokens_[0]);
    if (entry == nullptr) {
        reports_.PostOutput(OutputCode::kCommandNotFound);
        return;
    }
    entry->RunDriverCommand(tokens_, tokenCount_);
}

bool CommandInterpreter::IsModuleNameRefreshing(std::string_view word) {
    if (registry_.IsModuleName(word)) return true;
    // When the rate limit refuses, the word counts as no module without asking the core.
    if (!refreshLimit_.Allow(RegistryRefreshLimit::Clock::now())) return false;
    if (registry_.RefreshIfChanged() != RegistryCheck::kChanged) return false;
    reports_.PostRefreshModules();
    return registry_.IsModuleName(word);
}

RegistryCheck CommandInterpreter::RefreshRegistryIfChanged() {
    const RegistryCheck check = registry_.RefreshIfChanged();
    if (check == RegistryCheck::kChanged) reports_.PostRefreshModules();
    return check;
}

uint32_t CommandInterpreter::GetModuleCount() {
    registry_.Refresh();
    return registry_.RecordCount();
}

uint32_t CommandInterpreter::GetCategoryCount(std::string_view driverName) const {
    // Lookup does not refresh the registry; an unknown driver gives 0 here and false from
    // GetCategory and GetAction.
    const ModuleEntry* entry = registry_.Lookup(driverName);
    return entry == nullptr ? 0 : entry->GetCategoryCount();
}

uint32_t CommandInterpreter::GetActionCount(std::string_view driverName) const {
    const ModuleEntry* entry = registry_.Lookup(driverName);
    return entry == nullptr ? 0 : entry->GetActionCount();
}

bool CommandInterpreter::GetCategory(driverlink::CategoryRecord& out, std::string_view driverName,
                                     uint32_t index) const {
    const ModuleEntry* entry = registry_.Lookup(driverName);
    return entry != nullptr && entry->GetCategory(out, index);
}

bool CommandInterpreter::GetAction(driverlink::ActionRecord& out, std::string_view driverName,
                                   uint32_t index) const {
    const ModuleEntry* entry = registry_.Lookup(driverName);
    return entry != nullptr && entry->GetAction(out, index);
}

}  // namespace commands
