#include "app/console_options.h"

namespace app {

std::optional<ConsoleOptions> ParseConsoleOptions(const std::vector<std::string>& args,
                                                  std::string* error) {
    ConsoleOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::optional<std::string>* target = nullptr;
        if (args[i] == "--log-file") target = &options.logFile;
        if (args[i] == "--open-file") target = &options.openFile;
        if (args[i] == "--save-file") target = &options.saveFile;
        if (target == nullptr) {
            *error = "unknown argument: " + args[i];
            return std::nullopt;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            *error = args[i] + " needs a path";
            return std::nullopt;
        }
        *target = args[++i];
    }
    return options;
}

}  // namespace app
