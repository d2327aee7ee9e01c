/*
 * Maps each output code to the rows it adds to the trace list. The rows are fixed texts, the help
 * table, or a line built from the caller's text or value.
 */
#include "commands/output_lines.h"

namespace commands {
namespace {

// The help rows in display order; kHelp copies every entry, one row each.
const char* const kHelpLines[] = {
    "[Enter]    (refreshs the list of all registered drivers)",
    // One row, kept as two literals only for the line length.
    ("<DriverID>    (shows a list of all actions and debug categories of a driver specified "
     "by its driverId)"),
    "<DriverID> 0 <CategoryMask>    (set category mask for the given DriverID)",
    "<DriverID> <Command>    (toggle category or execute action function)",
    "<DriverID> <catgry> <level>    (set level of a category for the given DriverID)",
    ".log  (log output of all drivers)",
    ".close       (close log-file opened with .log )",
    ".level <level>    (set a global level for all drivers: 0..10(O=off))",
    ".level <level> <DriverID>    (set a global level for <DriverId> 0..10 (0=off))",
    ".debug <status>    (enables debug output for all drivers: 0=off 1=on)",
    ".debug <status> <DriverID>    (enables debug output for <DriverId>: 0=off 1=on)",
    ".h or .? or .help    (getting help)",
};

}  // namespace

std::vector<std::string> OutputLines(OutputCode code, std::string_view text, uint32_t value) {
    switch (code) {
        case OutputCode::kText:
        case OutputCode::kEcho:
            // The text passes through unchanged, and an empty text still yields one row.
            return {std::string(text)};
        case OutputCode::kCommandNotFound:
            return {"Command not found, enter .h for help!"};
        case OutputCode::kLevelSyntax:
            return {
                "Use the following syntax: \".level <level> <DriverID>\" or \".level "
                "<level>\"\n"};
        case OutputCode::kAllLevel:
            // The value is printed in decimal, so 7 gives "All drivers have been set to level: 7".
            return {"All drivers have been set to level: " + std::to_string(value)};
        case OutputCode::kNoSuchDriver:
            return {"The given DriverID doesn\u00b4t exist"};
        case OutputCode::kHelp:
            return {std::begin(kHelpLines), std::end(kHelpLines)};
        case OutputCode::kDebugSyntax:
            return {
                "Use the following syntax: \".debug <status>\"  or \".debug <status> "
                "<DriverID>\""};
        case OutputCode::kAllDebug:
            // The state is printed as its number, so 1 gives "...has been switched 1" rather than
            // a word.
            return {"All drivers: debug output has been switched " + std::to_string(value)};
        case OutputCode::kModulesRefreshed:
            return {"List of Modules has been refreshed."};
    }
    // Reached only by a value outside the listed codes, such as one cast from an integer; the
    // caller then gets no row.
    return {};
}

}  // namespace commands
