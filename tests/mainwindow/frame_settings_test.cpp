// The frame's stored placement, "MainStyle", font values and what each close writes.
#include "mainwindow/frame_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mainwindow {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Writes each pair under kSettingsSection in the order listed, giving the profile a start would
// find.
platform::MemorySettingsStore StoreWith(const Values& values) {
    platform::MemorySettingsStore store;
    for (const auto& [entry, text] : values)
        store.WriteProfileString(platform::kSettingsSection, entry, text);
    return store;
}

// stored holds the profile entries, and expected holds the {left, top, width, height} that
// ReadPlacement must return.
struct PlacementCase {
    const char* name;
    Values stored;
    WindowRect expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Each case reads from a fresh store, so entries from other cases cannot leak in.
TEST_P(PlacementTest, ReadsTheRectangleOrItsDefaults) {
    platform::MemorySettingsStore store = StoreWith(GetParam().stored);
    EXPECT_EQ(FrameSettings(store).ReadPlacement(), GetParam().expected);
}

// Each of the four values falls back to its own default on its own: 100, 100, 500, 300. In
// "OffScreenKept" only MainHeight is absent, so only it becomes 300. Positions are kept from
// -32768 to 32767, and -32769 or 2147483647 fall back. A size must be 1 to 32767, so 0, -300,
// 32768 and 99999999999 fall back. Text with a trailing letter ("12x"), a leading blank (" 7") or
// nothing at all also falls back.
INSTANTIATE_TEST_SUITE_P(
    Values, PlacementTest,
    ::testing::Values(
        PlacementCase{"EmptyProfile", {}, {100, 100, 500, 300}},
        PlacementCase{
            "Stored",
            {{"MainLeft", "10"}, {"MainTop", "20"}, {"MainWidth", "640"}, {"MainHeight", "480"}},
            {10, 20, 640, 480}},
        // Where the user left the window, also where no screen is now.
        PlacementCase{"OffScreenKept",
                      {{"MainLeft", "-5000"}, {"MainTop", "30000"}, {"MainWidth", "20000"}},
                      {-5000, 30000, 20000, 300}},
        PlacementCase{"EdgesOfTheRange",
                      {{"MainLeft", "-32768"},
                       {"MainTop", "32767"},
                       {"MainWidth", "1"},
                       {"MainHeight", "32767"}},
                      {-32768, 32767, 1, 32767}},
        PlacementCase{
            "Garbage",
            {{"MainLeft", "abc"}, {"MainTop", "12x"}, {"MainWidth", ""}, {"MainHeight", " 7"}},
            {100, 100, 500, 300}},
        PlacementCase{"BeyondAnyWindow",
                      {{"MainLeft", "-32769"},
                       {"MainTop", "2147483647"},
                       {"MainWidth", "32768"},
                       {"MainHeight", "99999999999"}},
                      {100, 100, 500, 300}},
        PlacementCase{"EmptyOrNegativeSize",
                      {{"MainLeft", "-10"}, {"MainWidth", "0"}, {"MainHeight", "-300"}},
                      {-10, 100, 500, 300}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// stored is the MainStyle text, and maximized is what ReadShowMaximized must return for it.
struct StyleCase {
    const char* stored;  // nullptr: absent
    bool maximized;
};

class MainStyleTest : public ::testing::TestWithParam<StyleCase> {};

// The text after << names the stored value in a failure message.
TEST_P(MainStyleTest, OnlyOneShowsMaximized) {
    platform::MemorySettingsStore store;
    if (GetParam().stored != nullptr)
        store.WriteProfileString(platform::kSettingsSection, "MainStyle", GetParam().stored);
    EXPECT_EQ(FrameSettings(store).ReadShowMaximized(), GetParam().maximized)
        << (GetParam().stored ? GetParam().stored : "(absent)");
}

// Only the exact text "1" shows the window maximized. "257" is 1 in its low eight bits but still
// reads false, and "2" and "-1" also read false.
INSTANTIATE_TEST_SUITE_P(Values, MainStyleTest,
                         ::testing::Values(StyleCase{nullptr, false}, StyleCase{"0", false},
                                           StyleCase{"1", true}, StyleCase{"2", false},
                                           StyleCase{"-1", false}, StyleCase{"257", false},
                                           StyleCase{"max", false}));

// writes is the plan CloseWritesFor must make for the state. In the cases, its first value equals
// the MainStyle left in the profile, and only the Normal plan changes the rectangle. dockingLayout
// must equal what WriteWindowOnClose returns.
struct CloseCase {
    const char* name;
    FrameShowState state;
    CloseWrites writes;
    Values expected;  // the profile after the close
};

class CloseTest : public ::testing::TestWithParam<CloseCase> {};

// Starting every case from the same stored values shows which entries a close replaced. The
// rectangle 40, 50, 800, 600 can only come from this close.
TEST_P(CloseTest, WritesWhatTheStateKeeps) {
    // The profile as an earlier normal close left it.
    platform::MemorySettingsStore store = StoreWith({{"MainStyle", "0"},
                                                     {"MainLeft", "1"},
                                                     {"MainTop", "2"},
                                                     {"MainWidth", "300"},
                                                     {"MainHeight", "200"}});
    FrameSettings settings(store);
    // Checks the plan on its own before the write, so a wrong plan and a wrong write fail apart.
    EXPECT_EQ(CloseWritesFor(GetParam().state), GetParam().writes);

    // The returned flag is compared with the plan's dockingLayout just below.
    bool docking = settings.WriteWindowOnClose(GetParam().state, {40, 50, 800, 600});

    EXPECT_EQ(docking, GetParam().writes.dockingLayout);
    // The "-" default makes an entry that was absent show as "-" instead of matching an empty
    // value.
    for (const auto& [entry, text] : GetParam().expected)
        EXPECT_EQ(store.GetProfileString(platform::kSettingsSection, entry, "-"), text) << entry;
}

// A Normal close writes MainStyle 0 and the new rectangle. A Maximized close writes MainStyle 1
// and leaves the old 1, 2, 300, 200. A Minimized close changes none of the values, and its flag is
// false.
INSTANTIATE_TEST_SUITE_P(States, CloseTest,
                         ::testing::Values(CloseCase{"Normal",
                                                     FrameShowState::Normal,
                                                     {0, true, true},
                                                     {{"MainStyle", "0"},
                                                      {"MainLeft", "40"},
                                                      {"MainTop", "50"},
                                                      {"MainWidth", "800"},
                                                      {"MainHeight", "600"}}},
                                           CloseCase{"Maximized",
                                                     FrameShowState::Maximized,
                                                     {1, false, true},
                                                     {{"MainStyle", "1"},
                                                      {"MainLeft", "1"},
                                                      {"MainTop", "2"},
                                                      {"MainWidth", "300"},
                                                      {"MainHeight", "200"}}},
                                           CloseCase{"Minimized",
                                                     FrameShowState::Minimized,
                                                     {0, false, false},
                                                     {{"MainStyle", "0"},
                                                      {"MainLeft", "1"},
                                                      {"MainTop", "2"},
                                                      {"MainWidth", "300"},
                                                      {"MainHeight", "200"}}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// After a minimized close follows a maximized one, ReadShowMaximized reads false. Neither close
// writes a rectangle, so ReadPlacement must give WindowRect{}; with "EmptyProfile" above, this
// also means WindowRect{} equals 100, 100, 500, 300.
TEST(FrameSettingsTest, MaximizedCloseOverAnEarlierMaximizedOneKeepsStyleOne) {
    platform::MemorySettingsStore store;
    FrameSettings settings(store);
    settings.WriteWindowOnClose(FrameShowState::Maximized, {});
    EXPECT_TRUE(settings.ReadShowMaximized());
    settings.WriteWindowOnClose(FrameShowState::Minimized, {});
    EXPECT_FALSE(settings.ReadShowMaximized());
    // Never written: the next start uses the defaults.
    EXPECT_EQ(settings.ReadPlacement(), WindowRect{});
}

// An empty FontFaceName gives no font even when a height and weight are stored. An empty profile
// gives none as well.
TEST(FrameSettingsTest, EmptyFaceNameMeansNoFont) {
    platform::MemorySettingsStore store =
        StoreWith({{"FontFaceName", ""}, {"FontHeight", "-13"}, {"FontWeight", "700"}});
    EXPECT_EQ(FrameSettings(store).ReadFont(), std::nullopt);
    platform::MemorySettingsStore empty;
    EXPECT_EQ(FrameSettings(empty).ReadFont(), std::nullopt);
}

// Every field written by WriteFont must read back equal, and charSet is stored as the decimal text
// "238" under FontCharSet.
TEST(FrameSettingsTest, FontValuesComeBackAsWritten) {
    FontRecord font{-13, 2, 900, -900, 700, 1, 0, 1, 238, 3, 2, 5, 49, std::string(31, 'F')};
    platform::MemorySettingsStore store;
    FrameSettings settings(store);
    settings.WriteFont(font);
    EXPECT_EQ(settings.ReadFont(), font);
    EXPECT_EQ(store.GetProfileString(platform::kSettingsSection, "FontCharSet", ""), "238");
}

// Each byte field keeps only the low eight bits of the stored number. 256 gives 0, so italic is
// off, and 257 gives 1. -1, 511 and 2147483647 give 255, -256 gives 0, and 65539 (65536 + 3) gives
// 3. Text that does not parse ("x") gives 0. FontHeight keeps -2147483648 as INT32_MIN, while a
// weight too large for 32 bits gives 0.
TEST(FrameSettingsTest, ByteFieldsKeepTheirLowEightBits) {
    platform::MemorySettingsStore store = StoreWith({{"FontFaceName", "Mono"},
                                                     {"FontItalic", "256"},
                                                     {"FontUnderline", "257"},
                                                     {"FontStrikeOut", "-1"},
                                                     {"FontCharSet", "511"},
                                                     {"FontOutPrecision", "-256"},
                                                     {"FontClipPrecision", "x"},
                                                     {"FontQuality", "65539"},
                                                     {"FontPitchAndFamily", "2147483647"},
                                                     {"FontHeight", "-2147483648"},
                                                     {"FontWeight", "99999999999"}});
    std::optional<FontRecord> font = FrameSettings(store).ReadFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->italic, 0);
    EXPECT_EQ(font->underline, 1);
    EXPECT_EQ(font->strikeOut, 255);
    EXPECT_EQ(font->charSet, 255);
    EXPECT_EQ(font->outPrecision, 0);
    EXPECT_EQ(font->clipPrecision, 0);
    EXPECT_EQ(font->quality, 3);
    EXPECT_EQ(font->pitchAndFamily, 255);
    EXPECT_EQ(font->height, INT32_MIN);
    EXPECT_EQ(font->weight, 0);
}

// The 31-byte cut applies in both directions. 200 'a' read from the profile come back as 31, and
// 40 'b' written to it are stored as 31.
TEST(FrameSettingsTest, LongFaceNamesAreCutWhenReadAndWhenWritten) {
    platform::MemorySettingsStore store = StoreWith({{"FontFaceName", std::string(200, 'a')}});
    FrameSettings settings(store);
    ASSERT_TRUE(settings.ReadFont());
    EXPECT_EQ(settings.ReadFont()->faceName, std::string(31, 'a'));

    // Only the face is set, so the rest of the record keeps FontRecord's defaults.
    FontRecord font;
    font.faceName = std::string(40, 'b');
    settings.WriteFont(font);
    EXPECT_EQ(store.GetProfileString(platform::kSettingsSection, "FontFaceName", ""),
              std::string(31, 'b'));
}

}  // namespace
}  // namespace mainwindow
