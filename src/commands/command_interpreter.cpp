#include "commands/command_interpreter.h"

#include <algorithm>
#include <cstring>

#include "commands/command_output.h"
#include "commands/dot_commands.h"

namespace commands {
namespace {

constexpr char kDelimiters[] = " ,\t\n";

bool IsDelimiter(char c) {
    return c != '\0' && std::strchr(kDelimiters, c) != nullptr;
}

}  // namespace

CommandInterpreter::CommandInterpreter() {
    registry_.Refresh();
}

int CommandInterpreter::Execute(std::string_view text) {
    const size_t length = std::min(text.size(), kLineCapacity - 1);
    std::copy_n(text.begin(), length, line_);
    line_[length] = '\0';
    Tokenize();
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
void CommandInterpreter::Tokenize() {
    tokenCount_ = 0;
    const char* p = line_;
    while (*p != '\0' && tokenCount_ < kMaxTokens) {
        while (IsDelimiter(*p)) ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !IsDelimiter(*p)) ++p;
        tokens_[tokenCount_++].assign(start, p);
    }
}

void CommandInterpreter::RunDriverCommand() {
    ModuleEntry* entry = registry_.FindModuleRefreshing(tokens_[0]);
    if (entry == nullptr) {
        PostOutput(platform::OUT_COMMAND_NOT_FOUND);
        return;
    }
    entry->RunDriverCommand(tokens_, tokenCount_);
}

uint32_t CommandInterpreter::GetModuleCount() {
    registry_.Refresh();
    return registry_.RecordCount();
}

uint32_t CommandInterpreter::GetCategoryCount(std::string_view driverName) const {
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
