// The fleet's message bodies: batches and module records read back as written, and anything
// cut or padded is refused rather than misread.
#include <gtest/gtest.h>

#include "fleet/line_batch.h"
#include "fleet/module_record.h"

namespace {

using fleet::FleetLine;
using fleet::LineBatch;

std::vector<LineBatch> SampleBatches() {
    LineBatch empty{"rig1", "DEMO", 1, 0, {}};
    LineBatch lines{"rig1", "DEMO", 7, 0, {{1766000000123456789, "hello"}, {-5, ""}}};
    LineBatch binary{"r",
                     "M\tX",
                     UINT64_MAX,
                     3,
                     {{0, std::string("\0\r\n\xff\t", 5)}, {INT64_MAX, std::string(70000, 'x')}}};
    LineBatch loss{
        "rig2", "NXB", 9, 12345, {{1, "2026-12-17 18:00:00.000 UTC 12345 trace lines lost"}}};
    return {empty, lines, binary, loss};
}

TEST(LineBatch, ReadsBackWhatWasWritten) {
    for (const LineBatch& batch : SampleBatches()) {
        std::string problem;
        const auto decoded = fleet::DecodeBatch(fleet::EncodeBatch(batch), &problem);
        ASSERT_TRUE(decoded) << problem;
        EXPECT_EQ(*decoded, batch);
    }
}

TEST(LineBatch, RefusesEveryCutAndAnyTrailingByte) {
    const std::string bytes = fleet::EncodeBatch(SampleBatches()[1]);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(fleet::DecodeBatch(bytes.substr(0, length))) << "cut at " << length;
    EXPECT_FALSE(fleet::DecodeBatch(bytes + "x"));
}

TEST(LineBatch, RefusesOtherBodiesWithAReason) {
    std::string bytes = fleet::EncodeBatch(SampleBatches()[0]);
    struct Case {
        std::string body;
        std::string problem;
    };
    std::string otherVersion = bytes;
    otherVersion[4] = 2;
    std::string hugeCount = bytes;
    hugeCount.replace(hugeCount.size() - 4, 4, "\xff\xff\xff\xff");
    const Case cases[] = {{"", "not a line batch"},
                          {"NXBM\x01", "not a line batch"},
                          {otherVersion, "a line batch of another version"},
                          {hugeCount, "a cut line batch"}};
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(fleet::DecodeBatch(c.body, &problem));
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(LineBatch, LongNamesAreCutToWhatTheirLengthCanSay) {
    LineBatch batch{std::string(300, 'm'), "DEMO", 1, 0, {}};
    const auto decoded = fleet::DecodeBatch(fleet::EncodeBatch(batch));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->machine, std::string(255, 'm'));
}

TEST(ModuleRecord, ReadsBackWhatWasWrittenAndRefusesCuts) {
    fleet::FleetModule module{"rig1",
                              "DEMO",
                              "demo module",
                              false,
                              {{"Init", "start-up", true, 10}, {"Net", "", false, 0}},
                              {{"Reset", "resets the counters"}}};
    const std::string bytes = fleet::EncodeModule(module);
    const auto decoded = fleet::DecodeModule(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, module);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(fleet::DecodeModule(bytes.substr(0, length))) << "cut at " << length;
    EXPECT_FALSE(fleet::DecodeModule(bytes + "x"));
}

}  // namespace
