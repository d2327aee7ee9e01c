// Which rows the filter passes: module choices, own rows, the texts to include and exclude as
// plain text and as regular expressions, with and without letter case; and the settings the
// context menu's items make.
#include "traceview/row_filter.h"

#include <gtest/gtest.h>

#include "traceview/korvix_view.h"

namespace traceview {
namespace {

// One test row's module, text and kind.
struct RowCase {
    const char* module;
    const char* text;
    RowKind kind;
};

const RowCase kDrv{"DRV", "disk ready", RowKind::Trace};
const RowCase kMod{"MOD", "Timeout after 5 s", RowKind::Trace};
const RowCase kNew{"NEW", "registered later", RowKind::Trace};
// Own rows need both the kind Other and the module Korvix. The cases below treat a Trace row named
// Korvix, and an Other row named DRV, as module rows.
const RowCase kOwn{"Korvix", "Log file opened", RowKind::Other};
const RowCase kFileRow{"DRV", "read from a file", RowKind::Other};
const RowCase kNoModule{"", "a plain line without fields", RowKind::Other};

// Builds a one-row store and a filter from the settings. The test fails if Make returned an error
// text, and the helper returns whether the row passes.
bool Passes(const RowFilterSettings& settings, const RowCase& row) {
    RowStore rows;
    rows.Append({"    0", "12:00:00,000", row.module, row.text}, row.kind);
    auto filter = RowFilter::Make(settings);
    EXPECT_TRUE(std::holds_alternative<RowFilter>(filter));
    return std::get<RowFilter>(filter).Passes(rows.At(0));
}

// Module choices plus the flags for unlisted modules and own rows, with no text patterns.
RowFilterSettings Modules(std::vector<ModuleChoice> modules, bool others = true, bool own = true) {
    RowFilterSettings settings;
    settings.modules = std::move(modules);
    settings.otherModulesShown = others;
    settings.ownRowsShown = own;
    return settings;
}

// Include and exclude patterns only. A TextPattern's braces take the text, whether it is a regular
// expression, and whether case must match, as the cases below use them.
RowFilterSettings Texts(TextPattern include, TextPattern exclude = {}) {
    RowFilterSettings settings;
    settings.include = std::move(include);
    settings.exclude = std::move(exclude);
    return settings;
}

// Module names compare ignoring case. A listed module follows its own flag, while an unlisted one,
// or a row with no module, follows otherModulesShown. The include text must match and the exclude
// text must not, and exclude wins when both match. Plain text is found anywhere in the row, and a
// regular expression searches anywhere unless it is anchored.
TEST(RowFilter, PassesRowsByModuleAndText) {
    struct Case {
        const char* name;
        RowFilterSettings settings;
        RowCase row;
        bool passes;
    };
    const Case cases[] = {
        {"nothing chosen", {}, kMod, true},
        {"hidden module", Modules({{"MOD", false}}), kMod, false},
        {"hidden in other case", Modules({{"mod", false}}), kMod, false},
        {"another module hidden", Modules({{"DRV", false}}), kMod, true},
        {"listed module shown, others hidden", Modules({{"MOD", true}}, false), kMod, true},
        {"unlisted module, others hidden", Modules({{"MOD", true}}, false), kNew, false},
        {"unlisted module, others shown", Modules({{"MOD", false}}), kNew, true},
        {"own rows hidden", Modules({}, true, false), kOwn, false},
        {"own rows shown, modules hidden", Modules({{"DRV", false}}, false, true), kOwn, true},
        {"a module named Korvix is no own row",
         Modules({}, true, false),
         {"Korvix", "x", RowKind::Trace},
         true},
        {"file row goes by its module", Modules({{"DRV", false}}), kFileRow, false},
        {"row without module is another module", Modules({}, false), kNoModule, false},
        {"include substring", Texts({"ready"}), kDrv, true},
        {"include missing", Texts({"ready"}), kMod, false},
        {"include ignores case", Texts({"TIMEOUT"}), kMod, true},
        {"include matching case", Texts({"TIMEOUT", false, true}), kMod, false},
        {"exclude substring", Texts({}, {"disk"}), kDrv, false},
        {"exclude missing", Texts({}, {"disk"}), kMod, true},
        {"include and exclude both match", Texts({"disk"}, {"ready"}), kDrv, false},
        {"regex include", Texts({"after [0-9]+ s$", true}), kMod, true},
        {"regex include, no match", Texts({"^after", true}), kMod, false},
        {"regex ignores case", Texts({"^timeout", true}), kMod, true},
        {"regex matching case", Texts({"^timeout", true, true}), kMod, false},
        {"regex exclude", Texts({}, {"d.sk", true}), kDrv, false},
        {"plain text takes dots literally", Texts({"d.sk"}), kDrv, false},
        {"pattern longer than the text", Texts({"disk ready now"}), kDrv, false},
        {"module and text together",
         [] {
             // An immediately invoked lambda lets a case set both modules and include within one
             // initializer.
             RowFilterSettings s = Modules({{"DRV", true}}, false);
             s.include = {"ready"};
             return s;
         }(),
         kDrv, true},
        {"module passes, text does not",
         [] {
             RowFilterSettings s = Modules({{"DRV", true}}, false);
             s.include = {"timeout"};
             return s;
         }(),
         kDrv, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Passes(c.settings, c.row), c.passes) << c.name;
}

// Text is compared byte for byte. The same byte sequence is found, but a different byte sequence
// is not, even with case ignored.
TEST(RowFilter, NonAsciiTextMatchesByteForByte) {
    const RowCase row{"DRV",
                      "Gr\xC3\xB6\xC3\x9F"
                      "e ok",
                      RowKind::Trace};
    EXPECT_TRUE(Passes(Texts({"\xC3\xB6\xC3\x9F"}), row));
    EXPECT_FALSE(Passes(Texts({"\xC3\x96"}), row));  // no case folding beyond ASCII
}

// Make returns an error text naming the pattern that failed, include or exclude, instead of a
// filter.
TEST(RowFilter, BadRegularExpressionIsNamedNotApplied) {
    struct Case {
        RowFilterSettings settings;
        const char* role;
    };
    const Case cases[] = {
        {Texts({"(unclosed", true}), "include"},
        {Texts({}, {"[a-", true}), "exclude"},
    };
    for (const Case& c : cases) {
        auto made = RowFilter::Make(c.settings);
        ASSERT_TRUE(std::holds_alternative<std::string>(made)) << c.role;
        EXPECT_NE(std::get<std::string>(made).find(c.role), std::string::npos)
            << std::get<std::string>(made);
    }
    // The same text as plain text is fine.
    EXPECT_TRUE(std::holds_alternative<RowFilter>(RowFilter::Make(Texts({"(unclosed"}))));
}

// HideModule finds a listed name ignoring case and keeps the listed spelling. On a name not yet
// listed it appends that name hidden. ShowOnlyModule hides every listed module, adds the named one
// shown, and turns off both unlisted modules and own rows.
TEST(RowFilterSettings, ContextMenuChoices) {
    RowFilterSettings settings;
    settings.ListModules({"DRV", "MOD"});
    settings.HideModule("mod");
    EXPECT_EQ(settings.modules, (std::vector<ModuleChoice>{{"DRV", true}, {"MOD", false}}));
    EXPECT_TRUE(settings.otherModulesShown);

    settings.ShowOnlyModule("NEW");
    EXPECT_EQ(settings.modules,
              (std::vector<ModuleChoice>{{"DRV", false}, {"MOD", false}, {"NEW", true}}));
    EXPECT_FALSE(settings.otherModulesShown);
    EXPECT_FALSE(settings.ownRowsShown);

    settings.HideModule("GONE");
    EXPECT_EQ(settings.modules.back(), (ModuleChoice{"GONE", false}));
}

// ListModules leaves a name already listed in another case as it was. It adds a new name with the
// current otherModulesShown, here false.
TEST(RowFilterSettings, ListingKeepsChoicesAndFollowsOtherModules) {
    RowFilterSettings settings;
    settings.ShowOnlyModule("DRV");
    settings.ListModules({"drv", "MOD"});
    // DRV is listed already in another case; MOD comes in as unlisted modules are: hidden.
    EXPECT_EQ(settings.modules, (std::vector<ModuleChoice>{{"DRV", true}, {"MOD", false}}));
}

// ShowsAll holds only when no module is hidden, unlisted modules and own rows are both shown, and
// neither include nor exclude text is set.
TEST(RowFilterSettings, ShowsAllOnlyWithoutAnyCondition) {
    RowFilterSettings settings;
    settings.ListModules({"DRV"});
    EXPECT_TRUE(settings.ShowsAll());
    RowFilterSettings hidden = settings;
    hidden.HideModule("DRV");
    RowFilterSettings noOwn = settings;
    noOwn.ownRowsShown = false;
    RowFilterSettings noOthers = settings;
    noOthers.otherModulesShown = false;
    for (const RowFilterSettings& narrowed :
         {hidden, noOwn, noOthers, Texts({"x"}), Texts({}, {"x"})}) {
        EXPECT_FALSE(narrowed.ShowsAll());
    }
}

}  // namespace
}  // namespace traceview
