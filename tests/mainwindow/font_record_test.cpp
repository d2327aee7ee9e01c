// The font record's face name cut, its font request and the point and pixel sizes.
#include "mainwindow/font_record.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace mainwindow {
namespace {

// A face name given to CutFaceName and the bytes it must return.
struct CutCase {
    std::string name;
    std::string expected;
};

class FaceNameCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(FaceNameCutTest, KeepsAtMost31BytesOfWholeCharacters) {
    EXPECT_EQ(CutFaceName(GetParam().name), GetParam().expected);
}

// 30 'z' plus a two-byte sequence makes 32 bytes. A 31-byte cut would keep only half of that
// sequence, so the expected result drops it and keeps 30 bytes. With 29 'z' the sequence ends at
// byte 31 and stays whole. The three 0xFC bytes are not taken as one character, so exactly 31
// bytes are kept.
INSTANTIATE_TEST_SUITE_P(
    Names, FaceNameCutTest,
    ::testing::Values(
        CutCase{"", ""}, CutCase{"DejaVu Sans Mono", "DejaVu Sans Mono"},
        CutCase{std::string(31, 'x'), std::string(31, 'x')},
        CutCase{std::string(32, 'x'), std::string(31, 'x')},
        CutCase{std::string(200, 'y'), std::string(31, 'y')},
        // "ü" is two bytes at 30 and 31: the cut would split it.
        CutCase{std::string(30, 'z') + "\xC3\xBC", std::string(30, 'z')},
        CutCase{std::string(29, 'z') + "\xC3\xBC" + "tail", std::string(29, 'z') + "\xC3\xBC"},
        // Not UTF-8: bytes of another code page are cut like any others.
        CutCase{std::string(30, 'z') + "\xFC\xFC\xFC", std::string(30, 'z') + "\xFC"}));

// Sets only the fields these cases vary; all other fields keep FontRecord's defaults. The face
// defaults to "Mono" so only the "NoFace" case needs to pass one.
FontRecord RecordOf(int height, int weight, uint8_t italic = 0, uint8_t underline = 0,
                    uint8_t strikeOut = 0, std::string face = "Mono") {
    FontRecord record;
    record.height = height;
    record.weight = weight;
    record.italic = italic;
    record.underline = underline;
    record.strikeOut = strikeOut;
    record.faceName = std::move(face);
    return record;
}

// An expected value of nullopt means FontRequestFor must make no request for the record.
struct RequestCase {
    const char* name;
    FontRecord record;
    std::optional<FontRequest> expected;
};

class FontRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(FontRequestTest, MakesTheRequestOrNone) {
    EXPECT_EQ(FontRequestFor(GetParam().record), GetParam().expected);
}

// A negative height gives its magnitude as the size (-13 gives 13), and a positive one is used as
// it is (16 gives 16). Weights are held to 0..1000, so 5000 gives 1000 and -7 gives 0. Any nonzero
// style byte (255, 1, 17) turns that style on. -1024 still gives 1024, but -1025, INT_MIN, INT_MAX
// and an empty face give none.
INSTANTIATE_TEST_SUITE_P(
    Records, FontRequestTest,
    ::testing::Values(
        RequestCase{"CharacterHeight", RecordOf(-13, 400), FontRequest{"Mono", 13, 400}},
        RequestCase{"CellHeight", RecordOf(16, 700), FontRequest{"Mono", 16, 700}},
        RequestCase{"DefaultSizeAndWeight", RecordOf(0, 0), FontRequest{"Mono", 0, 0}},
        RequestCase{"Styles", RecordOf(-12, 400, 255, 1, 17),
                    FontRequest{"Mono", 12, 400, true, true, true}},
        RequestCase{"WeightBeyondTheScale", RecordOf(-12, 5000), FontRequest{"Mono", 12, 1000}},
        RequestCase{"NegativeWeight", RecordOf(-12, -7), FontRequest{"Mono", 12, 0}},
        RequestCase{"LargestHeight", RecordOf(-1024, 400), FontRequest{"Mono", 1024, 400}},
        RequestCase{"HeightNoFontHas", RecordOf(-1025, 400), std::nullopt},
        RequestCase{"LowestHeight", RecordOf(INT_MIN, 400), std::nullopt},
        RequestCase{"HighestHeight", RecordOf(INT_MAX, 400), std::nullopt},
        RequestCase{"NoFace", RecordOf(-12, 400, 0, 0, 0, ""), std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The request's size 15 comes back as height -15, the flags become 1 and 0, and charSet is 0.
// Reading the record again must give the same request; the 31-byte family fits without a cut.
TEST(FontRecordTest, RecordOfAChosenFontComesBackAsTheSameRequest) {
    FontRequest chosen{std::string(31, 'Q'), 15, 600, true, false, true};
    FontRecord record = FontRecordFor(chosen);
    EXPECT_EQ(record.height, -15);
    EXPECT_EQ(record.weight, 600);
    EXPECT_EQ(record.italic, 1);
    EXPECT_EQ(record.underline, 0);
    EXPECT_EQ(record.strikeOut, 1);
    EXPECT_EQ(record.charSet, 0);
    EXPECT_EQ(FontRequestFor(record), chosen);
}

// A 40-byte family is cut to 31 bytes when the record is made, as CutFaceName does.
TEST(FontRecordTest, RecordOfAFontWithALongFamilyKeeps31Bytes) {
    FontRequest chosen{std::string(40, 'Q'), 10, 400};
    EXPECT_EQ(FontRecordFor(chosen).faceName, std::string(31, 'Q'));
}

// pixels is the whole-pixel size expected for points at dotsPerInch.
struct SizeCase {
    double points;
    double dotsPerInch;
    int pixels;
};

class FontSizeTest : public ::testing::TestWithParam<SizeCase> {};

// The second check turns the pixels into points and back, and must land on the same pixel count,
// so the two conversions agree with each other.
TEST_P(FontSizeTest, PointsAndPixels) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(PixelsForPoints(c.points, c.dotsPerInch), c.pixels);
    EXPECT_EQ(PixelsForPoints(PointsForPixels(c.pixels, c.dotsPerInch), c.dotsPerInch), c.pixels);
}

// Pixels are points * dpi / 72, rounded to the nearest whole pixel. 9 pt at 96 gives 12. 10 pt
// gives 13.33, which rounds to 13. 10 pt at 120 gives 16.67, which rounds to 17, not a truncated
// 16. With dpi 0 or -1, 12 pt gives 16, the same as at 96.
INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeTest,
                         ::testing::Values(SizeCase{9, 96, 12}, SizeCase{10, 96, 13},
                                           SizeCase{12, 96, 16}, SizeCase{10, 120, 17},
                                           SizeCase{72, 72, 72},
                                           // A screen that tells no resolution counts as 96.
                                           SizeCase{12, 0, 16}, SizeCase{12, -1, 16}));

}  // namespace
}  // namespace mainwindow
