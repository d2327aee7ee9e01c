// The module registry: what a rebuild asks the core, how lookups treat names, and what a
// failed or changing list leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "command_fixture.h"
#include "driverlink/control_codes.h"

namespace commandtest {
namespace {

using driverlink::kGetListOfActionsCodes;
using driverlink::kGetListOfAllClientDriverCodes;
using driverlink::kGetListOfCategoriesCodes;
using Lines = std::vector<std::string>;

class RegistryTest : public CommandFixture {};

// SampleRebuild comes from the fixture. The three entries follow SampleModules, whose Abc has
// three categories and two actions, which is where the 3 and 2 below come from.
TEST_F(RegistryTest, RebuildReadsDriverListThenEachDriversLists) {
    StartCore();
    EXPECT_EQ(core_->Requests(), SampleRebuild());
    EXPECT_EQ(interpreter_->GetModuleCount(), 3u);
    EXPECT_EQ(NewRequests(), SampleRebuild());
    EXPECT_EQ(interpreter_->LastResult(), 0);

    driverlink::ClientDriverRecord record{};
    // The indexes follow the core's listing order, not a sorted or case-folded one.
    const char* order[] = {"Abc", "net", "Timer"};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(interpreter_->GetClientDriver(record, i));
        EXPECT_STREQ(record.name, order[i]);
    }
    EXPECT_FALSE(interpreter_->GetClientDriver(record, 3));
    // Count lookups take the name in any case, and an unknown name gives 0 rather than failing.
    EXPECT_EQ(interpreter_->GetCategoryCount("abc"), 3u);
    EXPECT_EQ(interpreter_->GetActionCount("ABC"), 2u);
    EXPECT_EQ(interpreter_->GetCategoryCount("nobody"), 0u);
    EXPECT_EQ(interpreter_->GetActionCount("nobody"), 0u);
}

TEST_F(RegistryTest, NoDriversMeansOneCountRequestAndNoEntries) {
    // With no modules the rebuild stops after the count request, because a count of 0 asks for no
    // records, categories or actions.
    StartCore({});
    EXPECT_EQ(core_->Requests(), Lines{"list 0"});
    EXPECT_EQ(interpreter_->GetModuleCount(), 0u);
    driverlink::ClientDriverRecord record{};
    EXPECT_FALSE(interpreter_->GetClientDriver(record, 0));
    EXPECT_EQ(interpreter_->FindModule("abc"), nullptr);
    EXPECT_FALSE(interpreter_->IsModuleName("abc"));
}

// Lookups fold case, but the entry keeps the spelling the core reported, along with its
// description and id 7 from SampleModules.
TEST_F(RegistryTest, NamesAreFoundInAnyCaseAndShownAsReported) {
    StartCore();
    for (const char* typed : {"abc", "ABC", "Abc", "aBC"}) {
        commands::ModuleEntry* entry = interpreter_->FindModule(typed);
        ASSERT_NE(entry, nullptr) << typed;
        EXPECT_EQ(entry->Name(), "Abc");
        EXPECT_EQ(entry->Description(), "Audio bus controller");
        EXPECT_EQ(entry->DriverId(), 7u);
    }
    // Six characters never match, even when the first five are a driver's name.
    EXPECT_NE(interpreter_->FindModule("timer"), nullptr);
    EXPECT_EQ(interpreter_->FindModule("timers"), nullptr);
}

TEST_F(RegistryTest, IsModuleNameComparesWholeWordsIgnoringCase) {
    StartCore();
    // Only exact whole-word matches count, so a trailing space, a prefix, a longer word, an empty
    // word and a non-ASCII ending all fail. The four-character "net\0" fails too, so the whole
    // string length is compared, not just the part before the NUL.
    const std::pair<std::string, bool> words[] = {
        {"Abc", true},
        {"abc", true},
        {"TIMER", true},
        {"net", true},
        {"Timers", false},
        {"Time", false},
        {"ab", false},
        {"", false},
        {"net ", false},
        {"abcdefghijklmnop", false},
        {std::string("net\0", 4), false},
        {"Ab\xc3\xa9", false},
    };
    for (const auto& [word, registered] : words) {
        EXPECT_EQ(interpreter_->IsModuleName(word), registered) << "word \"" << word << "\"";
    }
}

// Both records stay in core order, but the name lookup lands on the later one, id 2 with its two
// categories. The request trail shows the rebuild's pattern: a driver count, then the records,
// then for each driver one category request and two action requests, where the second asks for the
// count the first returned (here 0 each time).
TEST_F(RegistryTest, SameNameInOtherCaseListsBothButFindsTheLater) {
    StartCore({{"Abc", "first", 1, {{1, "a", "A", 1, 1}}, {}},
               {"ABC", "second", 2, {{1, "b", "B", 1, 1}, {2, "c", "C", 1, 1}}, {}}});
    EXPECT_EQ(core_->Requests(), (Lines{"list 0", "list 2", "cats 1", "acts 1 0", "acts 1 0",
                                        "cats 2", "acts 2 0", "acts 2 0"}));
    driverlink::ClientDriverRecord record{};
    ASSERT_TRUE(interpreter_->GetClientDriver(record, 0));
    EXPECT_STREQ(record.name, "Abc");
    ASSERT_TRUE(interpreter_->GetClientDriver(record, 1));
    EXPECT_STREQ(record.name, "ABC");
    ASSERT_NE(interpreter_->FindModule("abc"), nullptr);
    EXPECT_EQ(interpreter_->FindModule("abc")->DriverId(), 2u);
    EXPECT_EQ(interpreter_->GetCategoryCount("Abc"), 2u);
    EXPECT_TRUE(interpreter_->IsModuleName("abc"));
}

TEST_F(RegistryTest, ThirtyTwoCategoriesAndNoActions) {
    FakeModule big{"big", "Many categories", 5, {}, {}};
    // There are 32 categories with ids 100 to 131, so index 31 reads back id 131 and name c31.
    for (uint32_t i = 0; i < 32; ++i) {
        big.categories.push_back({100 + i, "c" + std::to_string(i), "category", 1, i % 11});
    }
    StartCore({big});
    EXPECT_EQ(interpreter_->GetCategoryCount("big"), 32u);
    EXPECT_EQ(interpreter_->GetActionCount("big"), 0u);

    driverlink::CategoryRecord category{};
    ASSERT_TRUE(interpreter_->GetCategory(category, "BIG", 31));
    EXPECT_EQ(category.categoryId, 131u);
    EXPECT_STREQ(category.name, "c31");

    // Past the end nothing is copied.
    std::memset(&category, 0xAB, sizeof category);
    // Filling the record with 0xAB first means any write by the failing call would show in the
    // memcmp.
    driverlink::CategoryRecord untouched = category;
    EXPECT_FALSE(interpreter_->GetCategory(category, "big", 32));
    EXPECT_EQ(std::memcmp(&category, &untouched, sizeof category), 0);
    // A driver without actions answers no index, and an unknown name fails category lookups too.
    driverlink::ActionRecord action{};
    EXPECT_FALSE(interpreter_->GetAction(action, "big", 0));
    EXPECT_FALSE(interpreter_->GetCategory(category, "nobody", 0));
}

TEST_F(RegistryTest, GetActionCopiesTheWholeRecord) {
    StartCore();
    driverlink::ActionRecord action{};
    // Index 1 is Abc's second action, reset with id 12, and index 2 is one past its two actions.
    ASSERT_TRUE(interpreter_->GetAction(action, "abc", 1));
    EXPECT_EQ(action.actionId, 12u);
    EXPECT_STREQ(action.name, "reset");
    EXPECT_STREQ(action.description, "Reset the bus");
    EXPECT_FALSE(interpreter_->GetAction(action, "abc", 2));
}

// A refused request closes the connection, so every later request fails as well.
struct FailureCase {
    // The NT code to refuse.
    const char* what;
    uint32_t code;
    // Which request with that code is refused, counted from 0 as in ScriptedCore::Refuse.
    int occurrence;
    // Every request the core sees, ending with the refused one because nothing follows it.
    Lines requests;
    // The number of driver records the registry still holds afterwards.
    uint32_t records;
    // The number of categories the Abc entry keeps.
    uint32_t abcCategories;
};

// In the driver records case, "list 0" is occurrence 0 and answers 3, and "list 3" is occurrence 1
// and is refused, so no record is kept and every lookup fails. In the categories case the three
// records survive while Abc gets no categories. In the action-count case, Abc's three categories
// were read before the refusal, but Timer's never were.
TEST_F(RegistryTest, FailedListRequestsNeverLeaveUnfilledData) {
    const FailureCase cases[] = {
        {"driver count", kGetListOfAllClientDriverCodes.nt, 0, {"list 0"}, 0, 0},
        {"driver records", kGetListOfAllClientDriverCodes.nt, 1, {"list 0", "list 3"}, 0, 0},
        // The entries still come from the records, with nothing read for them.
        {"categories", kGetListOfCategoriesCodes.nt, 0, {"list 0", "list 3", "cats 7"}, 3, 0},
        {"action count",
         kGetListOfActionsCodes.nt,
         0,
         {"list 0", "list 3", "cats 7", "acts 7 0"},
         3,
         3},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass gets a fresh core and interpreter, since the previous core was closed by its
        // refusal.
        core_ = std::make_shared<ScriptedCore>(SampleModules());
        core_->Refuse(c.code, c.occurrence);
        link_.InstallDevice(core_);
        StartInterpreter();
        EXPECT_EQ(core_->Requests(), c.requests);
        driverlink::ClientDriverRecord record{};
        EXPECT_EQ(interpreter_->GetClientDriver(record, 0), c.records > 0);
        EXPECT_EQ(interpreter_->GetClientDriver(record, c.records), false);
        EXPECT_EQ(interpreter_->IsModuleName("abc"), c.records > 0);
        EXPECT_EQ(interpreter_->GetCategoryCount("abc"), c.abcCategories);
        EXPECT_EQ(interpreter_->GetActionCount("abc"), 0u);
        EXPECT_EQ(interpreter_->GetCategoryCount("timer"), 0u);
        // LastResult is only required to show the failure when no record was kept.
        if (c.records == 0) {
            EXPECT_NE(interpreter_->LastResult(), 0);
        }
    }
}

// The rebuild made three category requests (Abc, net and Timer), which are occurrences 0 to 2, so
// occurrence 3 is the next FetchCategories. After it fails, Abc keeps its three categories, and
// the following FetchActions on the closed connection fails and leaves none.
TEST_F(RegistryTest, FailedFetchKeepsCategoriesButDropsActions) {
    StartCore();
    commands::ModuleEntry* abc = interpreter_->FindModule("abc");
    ASSERT_NE(abc, nullptr);
    core_->Refuse(kGetListOfCategoriesCodes.nt, 3);  // the next one
    abc->FetchCategories();
    EXPECT_NE(abc->LastResult(), 0);
    EXPECT_EQ(abc->GetCategoryCount(), 3u);
    abc->FetchActions();
    EXPECT_NE(abc->LastResult(), 0);
    EXPECT_EQ(abc->GetActionCount(), 0u);
}

TEST_F(RegistryTest, ListsThatGrowBetweenCountAndRecordsNeverOverrun) {
    // Request 4 is Abc's second action request, request 1 the second driver list request.
    core_ = std::make_shared<ScriptedCore>(std::vector<FakeModule>{{"Abc", "", 7, {}, {}}});
    // Request 4 is answered after Abc gains two actions. The reply to "acts 7 0" then reports
    // count 2 with no records, and the registry keeps 0 actions, not two unread entries.
    core_->BeforeRequest(4, [](std::vector<FakeModule>& modules) {
        modules[0].actions = {{1, "one", ""}, {2, "two", ""}};
    });
    link_.InstallDevice(core_);
    StartInterpreter();
    EXPECT_EQ(core_->Requests(), (Lines{"list 0", "list 1", "cats 7", "acts 7 0", "acts 7 0"}));
    EXPECT_EQ(interpreter_->GetActionCount("abc"), 0u);

    core_ = std::make_shared<ScriptedCore>(std::vector<FakeModule>{{"Abc", "", 7, {}, {}}});
    // Here "list 1" reports 2 drivers but carries only the one record asked for, so index 1 stays
    // empty.
    core_->BeforeRequest(1, [](std::vector<FakeModule>& modules) {
        modules.push_back({"late", "", 8, {}, {}});
    });
    link_.InstallDevice(core_);
    StartInterpreter();
    EXPECT_EQ(core_->Requests(), (Lines{"list 0", "list 1", "cats 7", "acts 7 0", "acts 7 0"}));
    driverlink::ClientDriverRecord record{};
    EXPECT_TRUE(interpreter_->GetClientDriver(record, 0));
    EXPECT_FALSE(interpreter_->GetClientDriver(record, 1));
}

TEST_F(RegistryTest, ListsThatShrinkKeepWhatTheReplyHeld) {
    core_ = std::make_shared<ScriptedCore>(
        std::vector<FakeModule>{{"Abc", "", 7, {}, {{1, "one", "First"}, {2, "two", "Second"}}}});
    // Here "acts 7 2" asks for two, but the reply holds one record with count 1, and only that one
    // is kept.
    core_->BeforeRequest(4,
                         [](std::vector<FakeModule>& modules) { modules[0].actions.pop_back(); });
    link_.InstallDevice(core_);
    StartInterpreter();
    EXPECT_EQ(core_->Requests(), (Lines{"list 0", "list 1", "cats 7", "acts 7 0", "acts 7 2"}));
    EXPECT_EQ(interpreter_->GetActionCount("abc"), 1u);
    driverlink::ActionRecord action{};
    ASSERT_TRUE(interpreter_->GetAction(action, "abc", 0));
    EXPECT_STREQ(action.name, "one");
}

}  // namespace
}  // namespace commandtest
