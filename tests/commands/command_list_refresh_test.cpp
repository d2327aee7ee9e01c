// The Modules panel's command-list rules: when the rows shown stay and only icons change, what
// a rebuilt list holds, and the line a double-click on a row runs.
#include "commands/command_list_refresh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "command_fixture.h"

namespace commandtest {
namespace {

using commands::CommandIcon;
using commands::CommandListChange;
using commands::CommandRow;
using commands::IconChange;

// These four constants stand for the icons a row may show: categories get kOn or kOff from their
// flag, actions get kAction, and names beginning with "---" get kSeparator whatever their flag.
constexpr CommandIcon kOn = CommandIcon::kOn;
constexpr CommandIcon kOff = CommandIcon::kOff;
constexpr CommandIcon kAction = CommandIcon::kAction;
constexpr CommandIcon kSeparator = CommandIcon::kSeparator;

// The record is zeroed first, so whatever the copies leave untouched stays zero.
driverlink::CategoryRecord Category(const char* name, uint32_t enabled,
                                    const char* description = "about it") {
    driverlink::CategoryRecord record{};
    record.enabled = enabled;
    // The name is copied with the full field size, so a name as long as the field keeps no
    // terminator; FullLengthFieldsAreReadWithinTheirRecords depends on this.
    std::strncpy(record.name, name, sizeof record.name);
    // Copying one byte less keeps the last byte of the zeroed description as its terminator.
    std::strncpy(record.description, description, sizeof record.description - 1);
    return record;
}

driverlink::ActionRecord Action(const char* name, const char* description = "does it") {
    driverlink::ActionRecord record{};
    std::strncpy(record.name, name, sizeof record.name);
    std::strncpy(record.description, description, sizeof record.description - 1);
    return record;
}

// Driver ABC: CAT off, ON on, "---" separator, then the action GO.
commands::DriverCommands Abc(uint32_t catEnabled = 0, uint32_t onEnabled = 1) {
    // The order of the categories here fixes the row order in AbcRows: categories in driver order,
    // then the actions.
    return {.driver = "ABC",
            .categories = {Category("CAT", catEnabled, "Red one"),
                           Category("ON", onEnabled, "Green one"), Category("---", 1, "----")},
            .actions = {Action("GO", "Run it")}};
}

// The defaults match Abc's defaults: catEnabled 0 gives kOff and onEnabled 1 gives kOn.
std::vector<CommandRow> AbcRows(CommandIcon cat = kOff, CommandIcon on = kOn) {
    return {{"CAT", "Red one", cat},
            {"ON", "Green one", on},
            {"---", "----", kSeparator},
            {"GO", "Run it", kAction}};
}

// A case fills changes only when the list is expected to be kept, and rows only when it is
// expected to be rebuilt; the other stays empty.
struct RefreshCase {
    const char* name;
    commands::ShownCommandList shown;
    commands::DriverCommands driver;
    std::vector<IconChange> changes;  // when kept
    std::vector<CommandRow> rows;     // when rebuilt
};

// Also applies the change to the copy of the shown list: the copy then shows the driver's
// commands, so a second refresh finds nothing left to change.
void ExpectChange(const RefreshCase& c, bool rebuild) {
    SCOPED_TRACE(c.name);
    const CommandListChange change = commands::DecideCommandListChange(c.shown, c.driver);
    EXPECT_EQ(change.rebuild, rebuild);
    EXPECT_EQ(change.iconChanges, c.changes);
    EXPECT_EQ(change.rows, c.rows);

    // The change is applied to a copy, so the case itself stays as it was for the comparisons
    // below.
    commands::ShownCommandList applied = c.shown;
    commands::ApplyCommandListChange(applied, c.driver.driver, change);
    EXPECT_EQ(applied.driver, c.driver.driver);
    // Only names and descriptions are compared here, because in a kept list the icons are the very
    // thing the change may alter.
    ASSERT_EQ(applied.rows.size(), rebuild ? c.rows.size() : c.shown.rows.size());
    for (size_t row = 0; row < applied.rows.size(); ++row) {
        const CommandRow& before = rebuild ? c.rows[row] : c.shown.rows[row];
        EXPECT_EQ(applied.rows[row].name, before.name);
        EXPECT_EQ(applied.rows[row].description, before.description);
    }
    // A second decision on the applied list must find nothing to do, which shows that applying the
    // change made the list agree with the driver.
    const CommandListChange again = commands::DecideCommandListChange(applied, c.driver);
    EXPECT_FALSE(again.rebuild);
    EXPECT_TRUE(again.iconChanges.empty());
}

TEST(CommandListRefreshTest, RowsOfTheSameNamesOnlyChangeTheirOnOffIcons) {
    // In each case the shown names match the driver's commands, ignoring case and order, so the
    // list is kept and only icons change. Each change is indexed by the shown row: in "rows in
    // another order", ON sits at index 2 showing kOff while its flag is 1, which gives {2, kOn}.
    // The "keep their icons" case shows that a row showing kAction, or one matched to an action,
    // gets no change.
    const RefreshCase cases[] = {
        {"nothing changed", {"ABC", AbcRows()}, Abc(), {}, {}},
        {"switched on", {"ABC", AbcRows()}, Abc(1, 1), {{0, kOn}}, {}},
        {"both switched", {"ABC", AbcRows()}, Abc(1, 0), {{0, kOn}, {1, kOff}}, {}},
        {"any flag but 0 is on, as in a rebuilt list",
         {"ABC", AbcRows()},
         Abc(2, 7),
         {{0, kOn}},
         {}},
        {"names found in any case",
         {"ABC", {{"cat", "", kOn}, {"On", "", kOn}, {"---", "", kSeparator}, {"go", "", kAction}}},
         Abc(),
         {{0, kOff}},
         {}},
        {"rows in another order",
         {"ABC",
          {{"GO", "", kAction}, {"---", "", kSeparator}, {"ON", "", kOff}, {"CAT", "", kOff}}},
         Abc(),
         {{2, kOn}},
         {}},
        {"separator and action rows keep their icons",
         {"ABC",
          {{"CAT", "", kOff}, {"ON", "", kAction}, {"---", "", kSeparator}, {"GO", "", kOn}}},
         Abc(),
         {},
         {}},
        {"a driver with nothing shows nothing", {"XYZ", {}}, {"XYZ", {}, {}}, {}, {}},
    };
    for (const RefreshCase& c : cases) ExpectChange(c, false);
}

TEST(CommandListRefreshTest, OtherRowsAreReplacedByCategoriesThenActions) {
    const std::vector<CommandRow> abcRows = AbcRows();
    // A rebuild follows from a different row count, a shown name the driver lacks, or a different
    // driver name, even when the names match. "a driver that left" rebuilds to no rows, while "a
    // driver with nothing shows nothing" keeps an empty list. In the last case, "---x" with flag 0
    // is a separator, "--" with flag 1 is on, and flag 3 counts as on.
    const RefreshCase cases[] = {
        {"first fill", {"", {}}, Abc(), {}, abcRows},
        {"one row fewer", {"ABC", {abcRows.begin(), abcRows.end() - 1}}, Abc(), {}, abcRows},
        {"one row more",
         {"ABC", {{"X", "", kOn}, {"Y", "", kOff}, {"Z", "", kOn}, {"W", "", kOn}, {"V", "", kOn}}},
         Abc(),
         {},
         abcRows},
        {"a category without its row",
         {"ABC",
          {{"CAT", "", kOff}, {"OFF", "", kOn}, {"---", "", kSeparator}, {"GO", "", kAction}}},
         Abc(),
         {},
         abcRows},
        {"an action without its row",
         {"ABC",
          {{"CAT", "", kOff}, {"ON", "", kOn}, {"---", "", kSeparator}, {"STOP", "", kAction}}},
         Abc(),
         {},
         abcRows},
        // Two drivers may have categories of the same names but other descriptions.
        {"another driver's rows", {"DEF", AbcRows()}, Abc(), {}, abcRows},
        {"a driver that left", {"ABC", AbcRows()}, {"ABC", {}, {}}, {}, {}},
        {"on, off and separators by name and flag",
         {"N", {}},
         {"N",
          {Category("a", 0, "A"), Category("---x", 0, "sep"), Category("b", 3, "B"),
           Category("--", 1, "two dashes")},
          {Action("z", "Z"), Action("y", "Y")}},
         {},
         {{"a", "A", kOff},
          {"---x", "sep", kSeparator},
          {"b", "B", kOn},
          {"--", "two dashes", kOn},
          {"z", "Z", kAction},
          {"y", "Y", kAction}}},
    };
    for (const RefreshCase& c : cases) ExpectChange(c, true);
}

// The name is read only up to the end of its field, so six letters with no terminator still give
// "ABCDEF" and nothing from the bytes after the field.
TEST(CommandListRefreshTest, FullLengthFieldsAreReadWithinTheirRecords) {
    driverlink::CategoryRecord category = Category("", 1);
    std::memcpy(category.name, "ABCDEF", 6);  // no terminator in the field
    const CommandListChange change =
        commands::DecideCommandListChange({"", {}}, {"D", {category}, {}});
    ASSERT_EQ(change.rows.size(), 1u);
    EXPECT_EQ(change.rows[0].name, "ABCDEF");
}

// The result is the position of the first name that matches the whole name in any case. "abc"
// gives 0, not 2. "demo" matches neither "demo1" nor "DEMO10", and "demo10" gives 3 rather than 1.
TEST(CommandListRefreshTest, DriversAreFoundByNameInAnyCase) {
    const std::vector<std::string> drivers = {"ABC", "demo1", "abc", "DEMO10"};
    const struct {
        const char* name;
        std::optional<size_t> position;
    } cases[] = {
        {"ABC", 0},         {"abc", 0}, {"Demo1", 1}, {"demo10", 3}, {"demo", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commands::FindDriver(drivers, c.name), c.position);
    }
    EXPECT_EQ(commands::FindDriver({}, "ABC"), std::nullopt);
}

struct DoubleClickCase {
    CommandRow row;
    std::optional<commands::CategorySwitch> result;
};

// An off category gives a line of driver, name, two blanks and 10, with kOn as its new icon. An on
// category gives the same shape ending in 0, with kOff. Action and separator rows give nothing.
TEST(CommandListRefreshTest, DoubleClickSwitchesCategoriesOnly) {
    const DoubleClickCase cases[] = {
        {{"CAT", "Red one", kOff}, commands::CategorySwitch{"ABC CAT  10", kOn}},
        {{"ON", "Green one", kOn}, commands::CategorySwitch{"ABC ON  0", kOff}},
        {{"GO", "Run it", kAction}, std::nullopt},
        {{"---", "----", kSeparator}, std::nullopt},
    };
    for (const DoubleClickCase& c : cases) {
        SCOPED_TRACE(c.row.name);
        EXPECT_EQ(commands::SwitchOnDoubleClick("ABC", c.row), c.result);
    }
}

class ReadDriverCommandsTest : public CommandFixture {};

// The lists come from the monitor's registry copy, so no request reaches the core. A driver name
// the registry lacks gives empty lists rather than an error.
TEST_F(ReadDriverCommandsTest, ReadsTheRegistryCopyByNameInAnyCase) {
    StartCore();
    const commands::DriverCommands abc = commands::ReadDriverCommands(*interpreter_, "aBc");
    EXPECT_EQ(abc.driver, "aBc");
    ASSERT_EQ(abc.categories.size(), 3u);
    EXPECT_STREQ(abc.categories[1].name, "io");
    EXPECT_EQ(uint32_t(abc.categories[2].enabled), 1u);  // a copy: the field is packed
    ASSERT_EQ(abc.actions.size(), 2u);
    EXPECT_STREQ(abc.actions[1].description, "Reset the bus");
    EXPECT_TRUE(NewRequests().empty());  // no rebuild

    const commands::DriverCommands nobody = commands::ReadDriverCommands(*interpreter_, "nobody");
    EXPECT_TRUE(nobody.categories.empty());
    EXPECT_TRUE(nobody.actions.empty());
}

}  // namespace
}  // namespace commandtest
