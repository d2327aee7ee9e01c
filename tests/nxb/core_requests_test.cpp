// Every request of both device forms, answered by the real core, with modules from nxb-emit.
#include <functional>
#include <thread>

#include "core_test_base.h"

namespace nxbtest {
namespace {

class RequestsTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        nt_ = OpenNt();
        vxd_ = OpenVxd();
        ASSERT_TRUE(nt_ && vxd_);
        // Category arguments read as name, description and optional level. "io:Input and output:5"
        // lists as enabled at level 5, "err:Errors" lists as enabled at level 10, and "x:off:0"
        // lists as disabled at level 0.
        emit_ = Emit({"--name", "Disk", "--description", "Disk driver", "--category",
                      "io:Input and output:5", "--category", "err:Errors", "--category", "x:off:0",
                      "--action", "flush:Write caches back", "--action", "reset:Reset the device"});
        const auto ids = WaitForModules(*nt_, 1);
        ASSERT_EQ(ids.size(), 1u);
        id_ = ids[0];
    }

    std::unique_ptr<RawDevice> nt_, vxd_;
    // Besides providing the module, it gives the lines nxb-emit prints whenever the core passes a
    // change on to it.
    std::unique_ptr<testsupport::ChildProcess> emit_;
    uint32_t id_ = 0;
};

TEST_F(RequestsTest, CheckVersionAnswersTheCoreVersionInBothForms) {
    // NT form: the input word is the version asked for. A match gives ok 1 and echoes 3. With 4
    // the reply is ok 0 and error 1, but the data is still the core's 3.
    auto r = nt_->Call(nt::kCheckVersion, Words({3}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_EQ(r->data, Words({3}));

    r = nt_->Call(nt::kCheckVersion, Words({4}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 0u);
    EXPECT_EQ(r->error, 1u);
    EXPECT_EQ(r->data, Words({3}));

    // 9x form: the reply has two words, the second being version 2. The first word is 0 when the
    // version asked for is 2, and nonzero when it is 3, yet the call still succeeds.
    r = vxd_->Call(vxd::kCheckVersion, Words({2}), 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_EQ(r->data, Words({0, 2}));

    r = vxd_->Call(vxd::kCheckVersion, Words({3}), 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    ASSERT_EQ(r->data.size(), 8u);
    EXPECT_NE(WordAt(r->data, 0), 0u);
    EXPECT_EQ(WordAt(r->data, 1), 2u);
}

TEST_F(RequestsTest, DriverListInBothForms) {
    // The NT input word is the record capacity. Capacity 0 returns only the count word. Each
    // record is 75 bytes: a 6-byte name, a 65-byte description whose last byte is NUL, and the id
    // word at record offset 71.
    auto r = nt_->Call(nt::kListDrivers, Words({0}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_EQ(r->data, Words({1}));

    r = nt_->Call(nt::kListDrivers, Words({1}), 4 + 75);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->data.size(), 4u + 75u);
    EXPECT_EQ(WordAt(r->data, 0), 1u);
    EXPECT_EQ(TextAt(r->data, 4, 6), "Disk");
    EXPECT_EQ(TextAt(r->data, 10, 65), "Disk driver");
    EXPECT_EQ(r->data[4 + 70], 0);  // the description field ends in NUL

    // 9x: no input; the capacity comes from the output length.
    r = vxd_->Call(vxd::kListDrivers, {}, 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({0, 1}));
    r = vxd_->Call(vxd::kListDrivers, {}, 8 + 75);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->data.size(), 8u + 75u);
    EXPECT_EQ(WordAt(r->data, 0), 0u);
    EXPECT_EQ(WordAt(r->data, 1), 1u);
    EXPECT_EQ(TextAt(r->data, 8, 6), "Disk");
    EXPECT_EQ(WordAt(Bytes(r->data.begin() + 8 + 71, r->data.end()), 0), id_);
}

TEST_F(RequestsTest, AListNeverHoldsMoreRecordsThanAskedFor) {
    auto second = Emit({"--name", "Net"});
    ASSERT_EQ(WaitForModules(*nt_, 2).size(), 2u);
    // Two modules but room for one record: the count word still says 2. Asking for 5 with the
    // output length unchanged also yields one record, so the output length caps the records.
    auto r = nt_->Call(nt::kListDrivers, Words({1}), 4 + 75);
    ASSERT_TRUE(r);
    EXPECT_EQ(WordAt(r->data, 0), 2u);  // the count is the whole count
    EXPECT_EQ(r->data.size(), 4u + 75u);
    r = nt_->Call(nt::kListDrivers, Words({5}), 4 + 75);  // capacity beyond the output length
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.size(), 4u + 75u);
}

TEST_F(RequestsTest, CategoryListInBothForms) {
    for (bool vxdForm : {false, true}) {
        SCOPED_TRACE(vxdForm ? "9x" : "NT");
        const size_t header = vxdForm ? 8 : 4;
        // 2532 is 4 + 32 * 79 and 2536 is 8 + 32 * 79, room for 32 records of 79 bytes. Each
        // record holds an id word, an enabled word, a level word, a 6-byte name at offset 12 and a
        // 61-byte description at offset 18.
        auto r = vxdForm ? vxd_->Call(vxd::kListCategories, Words({id_}), 2536)
                         : nt_->Call(nt::kListCategories, Words({id_}), 2532);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, 1u);
        ASSERT_GE(r->data.size(), header + 3 * 79);
        if (vxdForm) {
            EXPECT_EQ(WordAt(r->data, 0), 0u);
        }
        // The count is word 0 in the NT header and word 1 in the 9x header, whose word 0 is 0.
        EXPECT_EQ(WordAt(r->data, header / 4 - 1), 3u);
        const Bytes records(r->data.begin() + long(header), r->data.end());
        struct Expected {
            uint32_t enabled;
            uint32_t level;
            const char* name;
            const char* description;
        };
        const Expected expected[] = {
            {1, 5, "io", "Input and output"}, {1, 10, "err", "Errors"}, {0, 0, "x", "off"}};
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < 3; ++i) {
            const Bytes rec(records.begin() + long(79 * i), records.begin() + long(79 * (i + 1)));
            ids.push_back(WordAt(rec, 0));
            EXPECT_EQ(WordAt(rec, 1), expected[i].enabled) << i;
            EXPECT_EQ(WordAt(rec, 2), expected[i].level) << i;
            EXPECT_EQ(TextAt(rec, 12, 6), expected[i].name);
            EXPECT_EQ(TextAt(rec, 18, 61), expected[i].description);
        }
        EXPECT_NE(ids[0], ids[1]);
        EXPECT_NE(ids[1], ids[2]);
    }
}

TEST_F(RequestsTest, ActionListInBothForms) {
    // NT input is the id and a capacity, and capacity 0 gives only the count. Action records are
    // 71 bytes: a word, a 6-byte name at offset 4 and a 61-byte description at offset 10.
    auto r = nt_->Call(nt::kListActions, Words({id_, 0}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({2}));
    r = nt_->Call(nt::kListActions, Words({id_, 2}), 4 + 2 * 71);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->data.size(), 4u + 2 * 71);
    EXPECT_EQ(TextAt(r->data, 4 + 4, 6), "flush");
    EXPECT_EQ(TextAt(r->data, 4 + 10, 61), "Write caches back");
    EXPECT_EQ(TextAt(r->data, 4 + 71 + 4, 6), "reset");

    // 9x input is only the id, and the capacity comes from the output length: 8 + 71 fits one
    // record while the count word stays 2.
    r = vxd_->Call(vxd::kListActions, Words({id_}), 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({0, 2}));
    r = vxd_->Call(vxd::kListActions, Words({id_}), 8 + 71);  // room for one
    ASSERT_TRUE(r);
    ASSERT_EQ(r->data.size(), 8u + 71);
    EXPECT_EQ(WordAt(r->data, 1), 2u);
    EXPECT_EQ(TextAt(r->data, 8 + 4, 6), "flush");
}

// Enabled and level per category.
using CategoryStates = std::vector<std::pair<uint32_t, uint32_t>>;

// The category records of the module as the core lists them.
CategoryStates States(RawDevice& nt, uint32_t id) {
    CategoryStates states;
    // Reads from the NT form with room for 32 records. The result is empty when the call fails.
    const auto r = nt.Call(nt::kListCategories, Words({id}), 2532);
    if (!r) return states;
    for (uint32_t i = 0; i < WordAt(r->data, 0); ++i) {
        const Bytes rec(r->data.begin() + 4 + 79 * i, r->data.begin() + 4 + 79 * (i + 1));
        states.emplace_back(WordAt(rec, 1), WordAt(rec, 2));
    }
    return states;
}

TEST_F(RequestsTest, SwitchesChangeTheCategoriesAndReachTheModule) {
    struct Case {
        const char* what;
        uint32_t ntCode;
        uint32_t vxdCode;
        std::function<Bytes(uint32_t id)> input;
        CategoryStates after;
        std::vector<std::string> printed;  // what nxb-emit prints
    };
    // The cases run in order, each on the states the previous one left. Categories are numbered
    // from 1 in list order: {id, 2, 7} sets err to level 7. Level 0 switches io off. The mask
    // 0b101 sets bit 0 (io) on, bit 1 (err) off and bit 2 (x) on, keeping each level.
    const std::vector<Case> cases = {
        {"SetCategoryLevel",
         nt::kSetCategoryLevel,
         vxd::kSetCategoryLevel,
         [](uint32_t id) {
             return Words({id, 2, 7});
         },
         {{1, 5}, {1, 7}, {0, 0}},
         {"CATEGORY err 1 7"}},
        {"SetCategoryLevel 0 switches off",
         nt::kSetCategoryLevel,
         vxd::kSetCategoryLevel,
         [](uint32_t id) {
             return Words({id, 1, 0});
         },
         {{0, 0}, {1, 7}, {0, 0}},
         {"CATEGORY io 0 0"}},
        {"SwitchCategory",
         nt::kSwitchCategory,
         vxd::kSwitchCategory,
         [](uint32_t id) {
             return Words({id, 3, 1});
         },
         {{0, 0}, {1, 7}, {1, 0}},
         {"CATEGORY x 1 0"}},
        {"SetDriverLevel",
         nt::kSetDriverLevel,
         vxd::kSetDriverLevel,
         [](uint32_t id) {
             return Words({id, 4});
         },
         {{1, 4}, {1, 4}, {1, 4}},
         {"CATEGORY io 1 4", "CATEGORY err 1 4", "CATEGORY x 1 4"}},
        {"SetCategoryMask",
         nt::kSetCategoryMask,
         vxd::kSetCategoryMask,
         [](uint32_t id) {
             return Words({id, 0b101});
         },
         {{1, 4}, {0, 4}, {1, 4}},
         {"CATEGORY io 1 4", "CATEGORY err 0 4", "CATEGORY x 1 4"}},
        {"SetGlobalLevel",
         nt::kSetGlobalLevel,
         vxd::kSetGlobalLevel,
         [](uint32_t) { return Words({0}); },
         {{0, 0}, {0, 0}, {0, 0}},
         {"CATEGORY io 0 0", "CATEGORY err 0 0", "CATEGORY x 0 0"}},
    };
    for (bool vxdForm : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (vxdForm ? " (9x)" : " (NT)"));
            const Bytes in = c.input(id_);
            // The 9x form passes a length of 4 for the records that only it shortens.
            const bool shortened = vxdForm && (c.vxdCode == vxd::kSwitchCategory ||
                                               c.vxdCode == vxd::kSetCategoryMask);
            const auto r = vxdForm
                               ? vxd_->Call(c.vxdCode, in, 4,
                                            shortened ? std::optional<uint32_t>(4) : std::nullopt)
                               : nt_->Call(c.ntCode, in, 4);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->ok, 1u);
            // A switch answers with no data on NT and with a single zero word on 9x.
            EXPECT_EQ(r->data, vxdForm ? Words({0}) : Bytes{});
            for (const std::string& line : c.printed) EXPECT_EQ(emit_->ReadLine(), line);
            EXPECT_EQ(States(*nt_, id_), c.after);
        }
        // Back to the start for the other form.
        ASSERT_TRUE(nt_->Call(nt::kSetCategoryLevel, Words({id_, 1, 5}), 4));
        ASSERT_TRUE(nt_->Call(nt::kSetCategoryLevel, Words({id_, 2, 10}), 4));
        ASSERT_TRUE(nt_->Call(nt::kSetCategoryLevel, Words({id_, 3, 0}), 4));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(emit_->ReadLine());
    }
}

TEST_F(RequestsTest, ExecuteActionRunsTheModulesHandler) {
    // Action 2 is reset. The word 4000000000 comes out unchanged in nxb-emit's line, so it travels
    // as an unsigned 32-bit value.
    auto r = nt_->Call(nt::kExecuteAction, Words({id_, 2, 1, 4000000000u, 3}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ok, 1u);
    EXPECT_EQ(emit_->ReadLine(), "ACTION reset 1 4000000000 3");
    // 9x: the whole record in the buffer, the length word 4.
    r = vxd_->Call(vxd::kExecuteAction, Words({id_, 1, 0, 0, 9}), 4, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({0}));
    EXPECT_EQ(emit_->ReadLine(), "ACTION flush 0 0 9");
}

TEST_F(RequestsTest, UnknownIdsDoNothingOnNtAndAnswerOneOn9x) {
    // No module has this id, and category 99, action 7 and category 0 are unknown too. NT replies
    // ok with no data, while 9x replies ok with the word 1.
    const uint32_t bad = id_ + 1000;
    struct Case {
        const char* what;
        uint32_t ntCode;
        uint32_t vxdCode;
        Bytes in;
    };
    const Case cases[] = {
        {"SwitchCategory unknown driver", nt::kSwitchCategory, vxd::kSwitchCategory,
         Words({bad, 1, 1})},
        {"SwitchCategory unknown category", nt::kSwitchCategory, vxd::kSwitchCategory,
         Words({id_, 99, 1})},
        {"SetCategoryMask", nt::kSetCategoryMask, vxd::kSetCategoryMask, Words({bad, 1})},
        {"ExecuteAction unknown driver", nt::kExecuteAction, vxd::kExecuteAction,
         Words({bad, 1, 0, 0, 0})},
        {"ExecuteAction unknown action", nt::kExecuteAction, vxd::kExecuteAction,
         Words({id_, 7, 0, 0, 0})},
        {"SwitchDriverDebug", nt::kSwitchDriverDebug, vxd::kSwitchDriverDebug, Words({bad, 0})},
        {"SetDriverLevel", nt::kSetDriverLevel, vxd::kSetDriverLevel, Words({bad, 3})},
        {"SetCategoryLevel", nt::kSetCategoryLevel, vxd::kSetCategoryLevel, Words({id_, 0, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = nt_->Call(c.ntCode, c.in, 4);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, 1u);
        EXPECT_TRUE(r->data.empty());
        r = vxd_->Call(c.vxdCode, c.in, 4);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, 1u);
        EXPECT_EQ(r->data, Words({1}));
    }
    auto r = nt_->Call(nt::kListCategories, Words({bad}), 2532);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({0}));
    // For an unknown module the 9x list header is {1, 0}, its first word marking the unknown id.
    // NT gives only a zero count.
    r = vxd_->Call(vxd::kListCategories, Words({bad}), 2536);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({1, 0}));
    r = vxd_->Call(vxd::kListActions, Words({bad}), 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({1, 0}));
    // None of the calls above changed the module's categories.
    EXPECT_EQ(States(*nt_, id_), (CategoryStates{{1, 5}, {1, 10}, {0, 0}}));
}

TEST_F(RequestsTest, UnknownCodesAndShortInputsFail) {
    struct Case {
        const char* what;
        bool vxdForm;
        uint32_t code;
        Bytes in;
        uint32_t error;
    };
    // Error 1 is for a code the socket's form does not know, including the other form's codes.
    // Error 87 is for input too short for the request or a level out of range: 11 and 12 fail,
    // while 10 is accepted elsewhere.
    const Case cases[] = {
        {"unknown NT code", false, 0x88882080, Words({0}), 1},
        {"9x code on the NT socket", false, 11, Words({3}), 1},
        {"NT code on the 9x socket", true, nt::kCheckVersion, Words({2}), 1},
        {"9x code 17", true, 17, {}, 1},
        {"NT CheckVersion without input", false, nt::kCheckVersion, {}, 87},
        {"NT SwitchCategory with 8 bytes", false, nt::kSwitchCategory, Words({1, 1}), 87},
        {"9x ExecuteAction with 16 bytes", true, vxd::kExecuteAction, Words({1, 1, 0, 0}), 87},
        {"NT ListActions with one word", false, nt::kListActions, Words({1}), 87},
        {"NT SetGlobalLevel 11", false, nt::kSetGlobalLevel, Words({11}), 87},
        {"9x SetCategoryLevel 12", true, vxd::kSetCategoryLevel, Words({1, 1, 12}), 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = (c.vxdForm ? *vxd_ : *nt_).Call(c.code, c.in, 4);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ok, 0u);
        EXPECT_EQ(r->error, c.error);
        EXPECT_TRUE(r->data.empty());
    }
    // The connections still serve requests.
    EXPECT_EQ(nt_->Call(nt::kCheckVersion, Words({3}), 4)->ok, 1u);
    EXPECT_EQ(vxd_->Call(vxd::kCheckVersion, Words({2}), 8)->ok, 1u);
}

TEST_F(RequestsTest, RepliesAreCutToTheOutputLength) {
    // Output length 4 keeps only the first of the two 9x words. Room for one 79-byte category
    // record keeps the full count 3 but only one record.
    auto r = vxd_->Call(vxd::kCheckVersion, Words({2}), 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, Words({0}));
    r = nt_->Call(nt::kListCategories, Words({id_}), 4 + 79);
    ASSERT_TRUE(r);
    EXPECT_EQ(WordAt(r->data, 0), 3u);
    EXPECT_EQ(r->data.size(), 4u + 79u);
}

}  // namespace
}  // namespace nxbtest
