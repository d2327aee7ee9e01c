/*
 * Dispatches the interpreter's dot commands through a table of names and runner functions:
 * RunDotCommand compares tokens[0] with each name ignoring case and hands the tokens and count to
 * the first match. Each runner picks its form by the token count. Two tokens act on all drivers
 * through the link and post a summary. Three tokens find the driver named in the third token, and
 * its entry does the work and sends its own line. Any other count posts a syntax report.
 */
#include "commands/dot_commands.h"

#include <string_view>

#include "commands/command_reports.h"
#include "commands/number_conversion.h"
#include "commands/text_case.h"

namespace commands {
namespace {

// The driver a per-driver form names in its third token; reported when there is none.
ModuleEntry* FindNamedDriver(ModuleRegistry& registry, const Tokens& tokens) {
    ModuleEntry* entry = registry.FindModuleRefreshing(tokens[2]);
    // The lookup may refresh the registry once, which rebuilds every entry, so entry pointers
    // taken before this call must not be used after it.
    if (entry == nullptr) registry.Reports().PostOutput(OutputCode::kNoSuchDriver);
    return entry;
}

// ".level L" and ".level L D".
void RunLevelCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    if (count == 2) {
        const uint32_t level = ConvertLevel(tokens[1]);
        // The registry's copies get the level whether or not the link accepted it; the link's
        // answer is kept only as the last result.
        registry.SetLastResult(registry.Link().SetGlobalLevel(level));
        registry.ApplyLevelToAllModules(level);
        registry.Reports().PostOutput(OutputCode::kAllLevel, level);
    } else if (count == 3) {
        if (ModuleEntry* entry = FindNamedDriver(registry, tokens)) {
            entry->SetDriverLevelCommand(tokens[1]);
        }
    } else {
        registry.Reports().PostOutput(OutputCode::kLevelSyntax);
    }
}

// ".debug S" and ".debug S D".
void RunDebugCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    if (count == 2) {
        // Any nonzero number switches on: "5" gives 1, "0" gives 0.
        const uint32_t state = ConvertNumber(tokens[1]) != 0 ? 1 : 0;
        registry.SetLastResult(registry.Link().SwitchGlobalDebug(state));
        registry.Reports().PostOutput(OutputCode::kAllDebug, state);
    } else if (count == 3) {
        if (ModuleEntry* entry = FindNamedDriver(registry, tokens)) {
            entry->SwitchDriverDebugCommand(tokens[1]);
        }
    } else {
        registry.Reports().PostOutput(OutputCode::kDebugSyntax);
    }
}

struct DotCommand {
    std::string_view name;
    void (*run)(ModuleRegistry& registry, const Tokens& tokens, int count);
};

constexpr DotCommand kDotCommands[] = {
    {".level", RunLevelCommand},
    {".debug", RunDebugCommand},
};

}  // namespace

void RunDotCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    for (const DotCommand& command : kDotCommands) {
        if (EqualsIgnoringCase(command.name, tokens[0])) {
            command.run(registry, tokens, count);
            return;
        }
    }
    registry.Reports().PostOutput(OutputCode::kCommandNotFound);
}

}  // namespace commands
