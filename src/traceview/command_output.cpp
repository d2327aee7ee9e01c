/*
 * Maps each output code to the rows it adds: fixed messages for most codes, the help table for
 * OUT_HELP, and text built from the message's value for a few codes.
 */
#include "traceview/command_output.h"

#include "platform/messages.h"

namespace traceview {
namespace {

// Each element is one row of the help output, in the order shown, and OUT_HELP returns all twelve.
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

// Copies the text up to its NUL from the address carried in value into one row, so the row
// outlives the sender's buffer.
std::vector<std::string> TextAt(platform::LParam value) {
    if (value == 0) return {};
    return {std::string(reinterpret_cast<const char*>(value))};
}

}  // namespace

std::vector<std::string> CommandOutputLines(uint32_t code, platform::LParam value) {
    using namespace platform;
    switch (code) {
        case OUT_TEXT:
        case OUT_ECHO:
            return TextAt(value);
        case OUT_COMMAND_NOT_FOUND:
            return {"Command not found, enter .h for help!"};
        case OUT_LEVEL_SYNTAX:
            return {
                "Use the following syntax: \".level <level> <DriverID>\" or \".level "
                "<level>\"\n"};
        case OUT_ALL_LEVEL:
            // The value is written in decimal, so a value of 5 gives "All drivers have been set to
            // level: 5".
            return {"All drivers have been set to level: " + std::to_string(value)};
        case OUT_NO_SUCH_DRIVER:
            return {"The given DriverID doesn\u00b4t exist"};
        case OUT_HELP:
            // A copy of every help line, in table order.
            return {std::begin(kHelpLines), std::end(kHelpLines)};
        case OUT_DEBUG_SYNTAX:
            return {
                "Use the following syntax: \".debug <status>\"  or \".debug <status> "
                "<DriverID>\""};
        case OUT_ALL_DEBUG:
            // A value of 1 gives "All drivers: debug output has been switched 1".
            return {"All drivers: debug output has been switched " + std::to_string(value)};
        case OUT_MODULES_REFRESHED:
            return {"List of Modules has been refreshed."};
        default:
            return {};
    }
}

}  // namespace traceview
