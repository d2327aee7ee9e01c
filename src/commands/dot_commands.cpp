#include "commands/dot_commands.h"

#include "commands/command_output.h"
#include "commands/number_conversion.h"
#include "commands/text_case.h"

namespace commands {
namespace {

// ".level L" and ".level L D".
void RunLevelCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    if (count == 2) {
        const uint32_t level = ConvertLevel(tokens[1]);
        registry.SetLastResult(driverlink::SetGlobalLevel(level));
        registry.ApplyLevelToAllModules(level);
        PostOutput(platform::OUT_ALL_LEVEL, level);
    } else if (count == 3) {
        ModuleEntry* entry = registry.FindModuleRefreshing(tokens[2]);
        if (entry == nullptr) {
            PostOutput(platform::OUT_NO_SUCH_DRIVER);
            return;
        }
        entry->SetDriverLevelCommand(tokens[1]);
    } else {
        PostOutput(platform::OUT_LEVEL_SYNTAX);
    }
}

// ".debug S" and ".debug S D".
void RunDebugCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    if (count == 2) {
        const uint32_t state = ConvertNumber(tokens[1]) != 0 ? 1 : 0;
        registry.SetLastResult(driverlink::SwitchGlobalDebug(state));
        PostOutput(platform::OUT_ALL_DEBUG, state);
    } else if (count == 3) {
        ModuleEntry* entry = registry.FindModuleRefreshing(tokens[2]);
        if (entry == nullptr) {
            PostOutput(platform::OUT_NO_SUCH_DRIVER);
            return;
        }
        entry->SwitchDriverDebugCommand(tokens[1]);
    } else {
        PostOutput(platform::OUT_DEBUG_SYNTAX);
    }
}

}  // namespace

void RunDotCommand(ModuleRegistry& registry, const Tokens& tokens, int count) {
    for (const DotCommand* row = DotCommandTable; !row->name.empty(); ++row) {
        if (!EqualsIgnoringCase(row->name, tokens[0])) continue;
        switch (row->code) {
            case kLevelCommand:
                RunLevelCommand(registry, tokens, count);
                return;
            case kDebugCommand:
                RunDebugCommand(registry, tokens, count);
                return;
        }
    }
    PostOutput(platform::OUT_COMMAND_NOT_FOUND);
}

}  // namespace commands
