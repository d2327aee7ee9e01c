// The times nxb-fleet takes on its command line and the rows it writes.
#include "fleet/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fleet/row_export.h"

namespace {

// Times are int64 nanoseconds since the epoch in UTC.
constexpr int64_t kSecond = 1000000000;

// Every case is read in UTC, so that the local forms have one answer on any machine.
class TimeTextTest : public ::testing::Test {
  protected:
    // tzset makes the C library read TZ again; without it the local forms could still use the
    // machine's zone.
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        if (zone != nullptr) previous_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // An unset TZ and an empty one are both restored as unset.
    void TearDown() override {
        if (previous_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", previous_.c_str(), 1);
        tzset();
    }

  private:
    std::string previous_;
};

// A time given without seconds starts at its minute (hence now minus 20 s). Durations count back
// from now, "@" takes seconds since the epoch, and negative values are allowed.
TEST_F(TimeTextTest, TakesDatesDurationsAndSeconds) {
    const int64_t now = 1766000000 * kSecond;  // 2025-12-17 19:33:20 UTC
    struct Case {
        std::string text;
        int64_t utc;
    };
    const Case cases[] = {
        {"2025-12-17 19:33:20", now},
        {"2025-12-17T19:33", now - 20 * kSecond},
        {"2025-12-17 19:33:20.250Z", now + 250000000},
        {"90s", now - 90 * kSecond},
        {"15m", now - 900 * kSecond},
        {"2h", now - 7200 * kSecond},
        {"1d", now - 86400 * kSecond},
        {"0s", now},
        {"@1766000000", now},
        {"@-1", -kSecond},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto utc = fleet::ParseTimeArgument(c.text, now, &problem);
        ASSERT_TRUE(utc) << c.text << ": " << problem;
        EXPECT_EQ(*utc, c.utc) << c.text;
    }
}

// Among these: a date without a time, month 13, hour 24, a one-digit fraction where ".250" is
// taken, a negative duration, text after "Z", and a day count whose nanoseconds overflow int64.
// Each refusal must also fill problem.
TEST_F(TimeTextTest, RefusesWhatIsNoTime) {
    const char* texts[] = {"",
                           "yesterday",
                           "2025-12-17",
                           "2025-13-01 00:00",
                           "2025-12-17 24:00",
                           "2025-12-17 19:33:20.5",
                           "15x",
                           "-5m",
                           "@",
                           "@12a",
                           "2025-12-17 19:33Zx",
                           "99999999999999999d"};
    for (const char* text : texts) {
        std::string problem;
        EXPECT_FALSE(fleet::ParseTimeArgument(text, 0, &problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
    }
}

// FormatUtc(-1) rounds down to the second before the epoch (.999), not toward zero. Under UTC the
// local form shows +0000, and the row form uses a comma before the milliseconds.
TEST_F(TimeTextTest, FormatsWithMillisecondsAndZone) {
    const int64_t t = 1766000000 * kSecond + 7000000;
    EXPECT_EQ(fleet::FormatUtc(t), "2025-12-17 19:33:20.007 UTC");
    EXPECT_EQ(fleet::FormatLocal(t), "2025-12-17 19:33:20.007 +0000");
    EXPECT_EQ(fleet::FormatLocalRowTime(t), "2025-12-17 19:33:20,007");
    EXPECT_EQ(fleet::FormatUtc(-1), "1969-12-31 23:59:59.999 UTC");
}

// The number is right-aligned to five places and not cut when wider (123456). Each "\n" in the
// text becomes "\r\n", and the row itself ends with "\r\n".
TEST_F(TimeTextTest, RowsHaveTheMonitorsRowFileForm) {
    const fleet::FleetLine line{1766000000 * kSecond, "two\nlines"};
    EXPECT_EQ(fleet::RowFileLine(7, "rig1", "DEMO", line),
              "    7\t2025-12-17 19:33:20,000\trig1:DEMO\ttwo\r\nlines\r\n");
    EXPECT_EQ(fleet::RowFileLine(123456, "r", "M", {0, ""}).substr(0, 7), "123456\t");
}

}  // namespace
