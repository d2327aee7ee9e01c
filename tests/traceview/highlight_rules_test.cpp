// The highlight rules beyond the dialog's: readable colours, which rule colours a row, adding
// a module's rule, and keeping the rules in the settings, damaged values included.
#include "traceview/highlight_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "view_fixture.h"

namespace traceview {
namespace {

// Each palette colour must be usable as it stands. Its contrast with black is at least 7.0,
// ReadableBackground leaves it unchanged, and no two colours share a text form.
TEST(HighlightColours, PaletteIsDistinctAndReadable) {
    std::set<std::string> seen;
    for (RowColour colour : HighlightPalette()) {
        EXPECT_GE(ContrastWithBlack(colour), 7.0) << ColourText(colour);
        EXPECT_EQ(ReadableBackground(colour), colour) << ColourText(colour);
        // std::set::insert sets .second to false when the text is already present, so a repeated
        // palette colour fails here and names itself.
        EXPECT_TRUE(seen.insert(ColourText(colour)).second) << ColourText(colour);
    }
    // The palette's first colour is the one the view gives the dialog's rule, as the in-view test
    // below checks through front().
    EXPECT_EQ(HighlightPalette().front(), (RowColour{255, 255, 0}));
}

TEST(HighlightColours, DarkColoursAreLightenedTowardsWhite) {
    for (RowColour dark :
         {RowColour{0, 0, 0}, RowColour{0, 0, 128}, RowColour{128, 0, 0}, RowColour{60, 60, 60}}) {
        RowColour readable = ReadableBackground(dark);
        EXPECT_GE(ContrastWithBlack(readable), 7.0) << ColourText(dark);
        // Lightened, not replaced: no channel gets darker.
        EXPECT_GE(readable.red, dark.red);
        EXPECT_GE(readable.green, dark.green);
        EXPECT_GE(readable.blue, dark.blue);
    }
}

// ColourFromText accepts only '#' followed by exactly six hex digits, in either letter case. A
// missing '#', five or seven digits, a non-hex letter, a sign character or the empty string all
// give nullopt.
TEST(HighlightColours, ColourTexts) {
    struct Case {
        const char* text;
        std::optional<RowColour> colour;
    };
    const Case cases[] = {
        {"#ff00aa", RowColour{255, 0, 170}},
        {"#FF00AA", RowColour{255, 0, 170}},
        {"#000000", RowColour{0, 0, 0}},
        {"ff00aa", std::nullopt},
        {"#ff00a", std::nullopt},
        {"#ff00aa0", std::nullopt},
        {"#gg0000", std::nullopt},
        {"#+f0000", std::nullopt},
        {"#-10000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ColourFromText(c.text), c.colour) << c.text;
    // ColourText writes lower-case hex, so "#FF00AA" and "#ff00aa" both come back as "#ff00aa".
    EXPECT_EQ(ColourText({255, 0, 170}), "#ff00aa");
    // Palette colours get a name, and any other colour falls back to its hex text, as the next
    // line shows.
    EXPECT_EQ(ColourName(HighlightPalette().front()), "Yellow");
    EXPECT_EQ(ColourName({255, 0, 170}), "#ff00aa");
}

// Wraps an enabled flag, a column and a pattern into a HighlightRule and pairs it with its colour.
ColouredRule Rule(bool enabled, int column, const char* pattern, RowColour colour) {
    return {{enabled, column, pattern}, colour};
}

// Rules are tried in list order and a disabled rule never matches. Module and text both match
// ignoring case ("DRV" against "drv", "ERROR" against "error"), and a pattern matches a part of
// the text.
TEST(HighlightRules, TheFirstRuleThatMarksARowGivesItsColour) {
    const RowColour green{170, 255, 170}, blue{170, 210, 255}, pink{255, 190, 220};
    HighlightRules rules;
    rules.Set({Rule(false, kHighlightText, "boot", pink),
               Rule(true, kHighlightModule, "drv", green),
               Rule(true, kHighlightText, "error", blue)});
    struct Case {
        const char* module;
        const char* text;
        std::optional<RowColour> colour;
    };
    const Case cases[] = {
        {"DRV", "error here", green},  // both match: the first wins
        {"EMIT", "ERROR here", blue},
        {"EMIT", "boot", std::nullopt},  // its rule is off
        {"EMIT", "nothing", std::nullopt},
    };
    // A fresh store for each case keeps the row under test at index 0.
    for (const Case& c : cases) {
        RowStore rows;
        rows.Append({"0", "12:00:00,000", c.module, c.text}, RowKind::Trace);
        EXPECT_EQ(rules.ColourFor(rows.At(0)), c.colour) << c.module << " " << c.text;
    }
}

// AddModuleRule picks a colour no existing rule uses. It passes over the palette's first colour
// while others are still free.
TEST(HighlightRules, AModuleRuleTakesAnUnusedColourOnce) {
    HighlightRules rules;
    EXPECT_TRUE(rules.AddModuleRule("DRV"));
    EXPECT_TRUE(rules.AddModuleRule("EMIT"));
    ASSERT_EQ(rules.Rules().size(), 2u);
    EXPECT_NE(rules.Rules()[0].colour, rules.Rules()[1].colour);
    // Neither takes the dialog's yellow while other colours are free.
    EXPECT_NE(rules.Rules()[0].colour, HighlightPalette().front());
    EXPECT_EQ(rules.Rules()[1].rule, (HighlightRule{true, kHighlightModule, "EMIT"}));
    // The same module again switches its rule on instead of adding one.
    std::vector<ColouredRule> switchedOff = rules.Rules();
    switchedOff[0].rule.enabled = false;
    rules.Set(switchedOff);
    EXPECT_TRUE(rules.AddModuleRule("DRV"));
    ASSERT_EQ(rules.Rules().size(), 2u);
    EXPECT_TRUE(rules.Rules()[0].rule.enabled);
}

// kMaxRules bounds both ways in: AddModuleRule returns false once the list is full, and Set drops
// whatever lies past the cap.
TEST(HighlightRules, TheListIsBounded) {
    HighlightRules rules;
    for (size_t index = 0; index < HighlightRules::kMaxRules; ++index) {
        ASSERT_TRUE(rules.AddModuleRule("M" + std::to_string(index)));
    }
    EXPECT_FALSE(rules.AddModuleRule("ONEMORE"));
    EXPECT_EQ(rules.Rules().size(), HighlightRules::kMaxRules);
    std::vector<ColouredRule> tooMany = rules.Rules();
    // One rule past the cap, made by repeating the first rule.
    tooMany.push_back(tooMany.front());
    rules.Set(tooMany);
    EXPECT_EQ(rules.Rules().size(), HighlightRules::kMaxRules);
}

// Save followed by Load must give back the same rules. This includes a disabled text rule whose
// pattern holds non-ASCII bytes and the characters '|' and ';'.
TEST(HighlightRules, KeptInTheSettings) {
    platform::MemorySettingsStore settings;
    HighlightRules rules;
    rules.Set({Rule(true, kHighlightModule, "DRV", {170, 255, 170}),
               Rule(false, kHighlightText, "a \xC3\xBC pattern|with;signs", {255, 190, 220})});
    rules.Save(settings);
    EXPECT_EQ(HighlightRules::Load(settings).Rules(), rules.Rules());
    // Fewer rules later: the count decides, stale entries are not read.
    HighlightRules fewer;
    // Saving one rule where two were stored leaves rule 1's entries behind. Load must read only as
    // many rules as the stored count says.
    fewer.Set({rules.Rules()[1]});
    fewer.Save(settings);
    EXPECT_EQ(HighlightRules::Load(settings).Rules(), fewer.Rules());
    // A store with no entries loads as an empty list.
    EXPECT_TRUE(HighlightRules::Load(platform::MemorySettingsStore()).Rules().empty());
}

// Load keeps one rule per counted entry and keeps every pattern, replacing what it cannot read. An
// unreadable colour becomes a readable one, column 99 falls back to the text column, and a rule
// with no Enabled entry loads disabled. A rule with no entries at all still loads, with an empty
// pattern.
TEST(HighlightRules, DamagedSettingsLoseNoPattern) {
    platform::MemorySettingsStore settings;
    const std::string_view section = platform::kSettingsSection;
    settings.WriteProfileInt(section, "HighlightRules", 3);
    settings.WriteProfileString(section, "HighlightRule0Pattern", "kept");
    settings.WriteProfileString(section, "HighlightRule0Colour", "blue");
    settings.WriteProfileInt(section, "HighlightRule0Column", 99);
    settings.WriteProfileInt(section, "HighlightRule0Enabled", 1);
    settings.WriteProfileString(section, "HighlightRule1Pattern", "dark");
    settings.WriteProfileString(section, "HighlightRule1Colour", "#000080");
    // Rule 2 has no entries at all.
    std::vector<ColouredRule> loaded = HighlightRules::Load(settings).Rules();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].rule, (HighlightRule{true, kHighlightText, "kept"}));
    EXPECT_GE(ContrastWithBlack(loaded[0].colour), 7.0);
    EXPECT_EQ(loaded[1].rule.pattern, "dark");
    EXPECT_FALSE(loaded[1].rule.enabled);
    EXPECT_GE(ContrastWithBlack(loaded[1].colour), 7.0);
    // "#000080" has more blue than red, and lightening it must keep it that way.
    EXPECT_GT(loaded[1].colour.blue, loaded[1].colour.red);  // still bluish
    EXPECT_EQ(loaded[2].rule.pattern, "");

    // A huge count is clamped to kMaxRules. The rules beyond the stored ones still count, loading
    // as rule 2 did.
    settings.WriteProfileInt(section, "HighlightRules", 1000000);
    EXPECT_EQ(HighlightRules::Load(settings).Rules().size(), HighlightRules::kMaxRules);
    // A negative count loads no rules.
    settings.WriteProfileInt(section, "HighlightRules", -5);
    EXPECT_TRUE(HighlightRules::Load(settings).Rules().empty());
}

// The view: the dialog's rule comes first in yellow, the others after it; the others outlive
// the view in its settings.
class HighlightRulesInView : public testing::TraceViewTest {};

// The dialog's rule outranks the extra rules. The extra rules also reach settings_, so a second
// view built on the same store starts with them.
TEST_F(HighlightRulesInView, ColoursRowsAndKeepsTheRules) {
    CKorvixView& view = View();
    view.AppendOwnLine("boot done");
    const size_t boot = view.RowCount() - 1;
    HighlightRules rules;
    rules.Set({Rule(true, kHighlightText, "boot", {170, 210, 255})});
    view.SetMoreHighlights(rules);
    EXPECT_EQ(view.HighlightColour(boot), (RowColour{170, 210, 255}));
    // Own rows carry the module "Korvix", so this module rule matches the boot row ignoring case,
    // and the palette's first colour replaces the extra rule's blue.
    view.SetHighlight({true, kHighlightModule, "korvix"});
    EXPECT_EQ(view.HighlightColour(boot), HighlightPalette().front());
    view.SetHighlight({});
    view.AppendOwnLine("other");
    EXPECT_EQ(view.HighlightColour(boot + 1), std::nullopt);

    std::atomic<int> ready{0};
    // A separate ready flag keeps this second view from touching the fixture's viewReady_.
    CKorvixView later([](std::string_view) { return false; }, ready, settings_, dialog_, machine_);
    EXPECT_EQ(later.MoreHighlights().Rules(), rules.Rules());
}

}  // namespace
}  // namespace traceview
