// Command lines against the scripted core: the requests each line sends, and the lines the
// view is given, in the order it handles them ("S" sent, handled at once; "P" posted,
// handled after the line has run).
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "driverlink/control_codes.h"

namespace commandtest {
namespace {

using Lines = std::vector<std::string>;

const Lines kRebuild = SampleRebuild();
const Lines kTwoRebuilds = Join({kRebuild, kRebuild});
const Lines kAbcLists = {"cats 7", "acts 7 0", "acts 7 2"};
const Lines kTimerLists = {"cats 4", "acts 4 0", "acts 4 1"};
const std::string kAbcListing[] = {
    "S view text -- CATEGORIES --",
    "S view text init   (Start-up)   [5]",
    "S view text io   (Input and output)   [off]",
    "S view text reset   (Reset handling)   [3]",
    "S view text -- ACTIONS --",
    "S view text dump   (Dump state)",
    "S view text reset   (Reset the bus)",
};
const char kRefresh[] = "P frame refreshcommands";
const char kNotFound[] = "P view notfound";
const char kAbcStart[] = "init:1:5 io:0:0 reset:1:3";

struct CommandCase {
    std::string line;
    Lines requests;
    Lines handled;
    // The registry copy of Abc's categories afterwards, when the case looks at it.
    std::string abcState = "";
    uint32_t refusedCode = 0;  // a request the core refuses
};

Lines Echo(const std::string& line, Lines rest) {
    rest.insert(rest.begin(), "S view echo " + line);
    return rest;
}

Lines Listing(Lines before, const std::string (&listing)[7], Lines after) {
    before.insert(before.end(), std::begin(listing), std::end(listing));
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

const CommandCase kCases[] = {
    // The empty line and lines of delimiters only.
    {"", {}, {"S view refreshed[]", "P frame refreshmodules"}},
    {"   ", {}, Echo("   ", {kRefresh})},
    {" ,\t", {}, Echo(" ,\t", {kRefresh})},

    // Help, log and close: whole line, any case; anything else goes to the interpreter.
    {".h", {}, Echo(".h", {"P view help"})},
    {".H", {}, Echo(".H", {"P view help"})},
    {".HELP", {}, Echo(".HELP", {"P view help"})},
    {".?", {}, Echo(".?", {"P view help"})},
    {".h ", kRebuild, Echo(".h ", {kNotFound, kRefresh})},
    {" .h", kRebuild, Echo(" .h", {kNotFound, kRefresh})},
    {".log", {}, Echo(".log", {"P view togglelog"})},
    {".LOG", {}, Echo(".LOG", {"P view togglelog"})},
    {".Close", {}, Echo(".Close", {"P view closelog"})},
    {".log x", kRebuild, Echo(".log x", {kNotFound, kRefresh})},

    // .level for all drivers: clamp, octal, hexadecimal, negative, any case.
    {".level 5", Join({kRebuild, {"glevel 5"}}), Echo(".level 5", {"P view alllevel 5", kRefresh}),
     "init:1:5 io:1:5 reset:1:5"},
    {".level 0", Join({kRebuild, {"glevel 0"}}), Echo(".level 0", {"P view alllevel 0", kRefresh}),
     "init:0:0 io:0:0 reset:0:0"},
    {".LEVEL 12", Join({kRebuild, {"glevel 10"}}),
     Echo(".LEVEL 12", {"P view alllevel 10", kRefresh})},
    {".level 0x20", Join({kRebuild, {"glevel 10"}}),
     Echo(".level 0x20", {"P view alllevel 10", kRefresh})},
    {".level -3", Join({kRebuild, {"glevel 10"}}),
     Echo(".level -3", {"P view alllevel 10", kRefresh})},
    {".level 08", Join({kRebuild, {"glevel 0"}}),
     Echo(".level 08", {"P view alllevel 0", kRefresh})},
    {".level 0x0A", Join({kRebuild, {"glevel 10"}}),
     Echo(".level 0x0A", {"P view alllevel 10", kRefresh})},
    {" .level 3", Join({kRebuild, {"glevel 3"}}),
     Echo(" .level 3", {"P view alllevel 3", kRefresh})},
    {".level,7", Join({kRebuild, {"glevel 7"}}), Echo(".level,7", {"P view alllevel 7", kRefresh})},

    // .level for one driver: the name as the core reported it, two rebuilds before a miss.
    {".level 3 abc", Join({kRebuild, {"dlevel 7 3"}}),
     Echo(".level 3 abc", {"S view text Abc level: 3", kRefresh}), "init:1:3 io:1:3 reset:1:3"},
    {".level 0 ABC", Join({kRebuild, {"dlevel 7 0"}}),
     Echo(".level 0 ABC", {"S view text Abc level: 0", kRefresh}), "init:0:0 io:0:0 reset:0:0"},
    {".level 3 XYZ", kTwoRebuilds, Echo(".level 3 XYZ", {"P view nodriver", kRefresh}), kAbcStart},
    {".level 3 timers", kTwoRebuilds, Echo(".level 3 timers", {"P view nodriver", kRefresh})},

    // Wrong token counts, unknown and abbreviated dot commands.
    {".level", kRebuild, Echo(".level", {"P view levelsyntax", kRefresh})},
    {".level 1 2 3", kRebuild, Echo(".level 1 2 3", {"P view levelsyntax", kRefresh})},
    {".debug", kRebuild, Echo(".debug", {"P view debugsyntax", kRefresh})},
    {".debug 1 abc x y", kRebuild, Echo(".debug 1 abc x y", {"P view debugsyntax", kRefresh})},
    {".lev 3", kRebuild, Echo(".lev 3", {kNotFound, kRefresh})},
    {".", kRebuild, Echo(".", {kNotFound, kRefresh})},

    // .debug: any non-zero number switches on; the per-driver line says on or off.
    {".debug 2", Join({kRebuild, {"gdebug 1"}}), Echo(".debug 2", {"P view alldebug 1", kRefresh}),
     kAbcStart},
    {".debug 0", Join({kRebuild, {"gdebug 0"}}), Echo(".debug 0", {"P view alldebug 0", kRefresh})},
    {".debug off", Join({kRebuild, {"gdebug 0"}}),
     Echo(".debug off", {"P view alldebug 0", kRefresh})},
    {".debug 1 abc", Join({kRebuild, {"ddebug 7 1"}}),
     Echo(".debug 1 abc", {"S view text Abc: debug output has been switched on", kRefresh})},
    {".DEBUG 0 Timer", Join({kRebuild, {"ddebug 4 0"}}),
     Echo(".DEBUG 0 Timer", {"S view text Timer: debug output has been switched off", kRefresh})},
    {".debug 1 nope", kTwoRebuilds, Echo(".debug 1 nope", {"P view nodriver", kRefresh})},

    // A driver name alone lists what the core reports now, read again after the rebuild.
    {"abc", Join({kRebuild, kAbcLists}), Listing(Echo("abc", {}), kAbcListing, {kRefresh})},
    {"ABC", Join({kRebuild, kAbcLists}), Listing(Echo("ABC", {}), kAbcListing, {kRefresh})},
    {"net", Join({kRebuild, {"cats 9", "acts 9 0", "acts 9 0"}}),
     Echo("net", {"S view text -- CATEGORIES --", "S view text -- ACTIONS --",
                  "S view text There are no actions", kRefresh})},

    // Names that are no registered driver: two rebuilds, then "not found".
    {"xyz", kTwoRebuilds, Echo("xyz", {kNotFound, kRefresh})},
    {"timers", kTwoRebuilds, Echo("timers", {kNotFound, kRefresh})},
    {"timer", Join({kRebuild, kTimerLists}),
     Echo("timer", {"S view text -- CATEGORIES --", "S view text 0   (Zero tick)   [2]",
                    "S view text tick   (Every tick)   [1]", "S view text -- ACTIONS --",
                    "S view text go   (Start the timer)", kRefresh})},

    // The mask: exactly three tokens and the second exactly "0"; commas separate too.
    {"abc,0,0x10", Join({kRebuild, {"mask 7 16", "cats 7"}}), Echo("abc,0,0x10", {kRefresh}),
     "init:0:5 io:0:0 reset:0:3"},
    {"abc 0 5", Join({kRebuild, {"mask 7 5", "cats 7"}}), Echo("abc 0 5", {kRefresh}),
     "init:1:5 io:0:0 reset:1:3"},
    {"abc 00 5", Join({kRebuild, kAbcLists}), Echo("abc 00 5", {kNotFound, kRefresh}), kAbcStart},
    {"abc 0x0 5", Join({kRebuild, kAbcLists}), Echo("abc 0x0 5", {kNotFound, kRefresh})},
    {"abc 0", Join({kRebuild, kAbcLists}), Echo("abc 0", {kNotFound, kRefresh})},
    {"timer 0", Join({kRebuild, {"switch 4 21 0"}}), Echo("timer 0", {kRefresh})},
    {"timer 0 6", Join({kRebuild, {"mask 4 6", "cats 4"}}), Echo("timer 0 6", {kRefresh})},

    // Toggling a category: the registry copy follows what was sent.
    {"abc io", Join({kRebuild, {"switch 7 2 1"}}), Echo("abc io", {kRefresh}),
     "init:1:5 io:1:0 reset:1:3"},
    {"abc INIT", Join({kRebuild, {"switch 7 1 0"}}), Echo("abc INIT", {kRefresh}),
     "init:0:5 io:0:0 reset:1:3"},

    // A category's level, with the long confirmation line.
    {"abc init 08", Join({kRebuild, {"clevel 7 1 0"}}),
     Echo("abc init 08", {"S view text Abc: Set \"init\"  (Start-up) to 0", kRefresh}),
     "init:0:0 io:0:0 reset:1:3"},
    {"abc io 0x0A", Join({kRebuild, {"clevel 7 2 10"}}),
     Echo("abc io 0x0A", {"S view text Abc: Set \"io\"  (Input and output) to 10", kRefresh}),
     "init:1:5 io:1:10 reset:1:3"},
    {"abc init -1", Join({kRebuild, {"clevel 7 1 10"}}),
     Echo("abc init -1", {"S view text Abc: Set \"init\"  (Start-up) to 10", kRefresh})},
    {"abc init 99", Join({kRebuild, {"clevel 7 1 10"}}),
     Echo("abc init 99", {"S view text Abc: Set \"init\"  (Start-up) to 10", kRefresh})},
    {"abc init 4", Join({kRebuild, {"clevel 7 1 4"}}),
     Echo("abc init 4", {"S view text Failed: Setting init Start-up to 4", kRefresh}), kAbcStart,
     driverlink::kSetCategoryLevelCodes.nt},

    // A category with more than one argument is no valid form.
    {"abc init 1 2", Join({kRebuild, kAbcLists}), Echo("abc init 1 2", {kNotFound, kRefresh}),
     kAbcStart},

    // Actions: missing parameters are 0, a sixth token is dropped.
    {"abc dump", Join({kRebuild, {"exec 7 11 0 0 0"}}), Echo("abc dump", {kRefresh})},
    {"abc dump 0x10", Join({kRebuild, {"exec 7 11 16 0 0"}}), Echo("abc dump 0x10", {kRefresh})},
    {"abc DUMP 1 -1 010", Join({kRebuild, {"exec 7 11 1 4294967295 8"}}),
     Echo("abc DUMP 1 -1 010", {kRefresh})},
    {"abc dump 1 2 3 4", Join({kRebuild, {"exec 7 11 1 2 3"}}),
     Echo("abc dump 1 2 3 4", {kRefresh})},
    {"abc dump 1 99999999999", Join({kRebuild, {"exec 7 11 1 4294967295 0"}}),
     Echo("abc dump 1 99999999999", {kRefresh})},

    // A word that is both a category and an action: the category with 2 or 3 tokens, the
    // action with 4 or 5.
    {"abc reset", Join({kRebuild, {"switch 7 3 0"}}), Echo("abc reset", {kRefresh}),
     "init:1:5 io:0:0 reset:0:3"},
    {"abc reset 2", Join({kRebuild, {"clevel 7 3 2"}}),
     Echo("abc reset 2", {"S view text Abc: Set \"reset\"  (Reset handling) to 2", kRefresh})},
    {"abc reset 1 2", Join({kRebuild, {"exec 7 12 1 2 0"}}), Echo("abc reset 1 2", {kRefresh}),
     kAbcStart},
    {"abc reset 1 2 3", Join({kRebuild, {"exec 7 12 1 2 3"}}), Echo("abc reset 1 2 3", {kRefresh})},

    // A word of the driver that names nothing: both lists read again, then "not found".
    {"abc nope", Join({kRebuild, kAbcLists}), Echo("abc nope", {kNotFound, kRefresh})},
};

class CommandLineTest : public CommandFixture {};

TEST_F(CommandLineTest, EachLineSendsItsRequestsAndShowsItsLines) {
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE("line \"" + c.line + "\"");
        StartCore();
        if (c.refusedCode != 0) core_->Refuse(c.refusedCode);
        RunLine(c.line);
        EXPECT_EQ(NewRequests(), c.requests);
        EXPECT_EQ(Handled(), c.handled);
        if (!c.abcState.empty()) {
            EXPECT_EQ(CategoryState("abc"), c.abcState);
        }
    }
}

}  // namespace
}  // namespace commandtest
