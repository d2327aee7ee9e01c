// Numbers in commands convert as strtoul with base 0 on a 32-bit unsigned long.
#include "commands/number_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
    std::string token;
    uint32_t number;
};

// Out-of-range magnitudes saturate to 4294967295. A minus sign negates modulo 2^32, so "-3" gives
// 4294967296 - 3 = 4294967293, while "-4294967296" saturates first. The embedded zero in the last
// token ends the number after the 1.
const NumberCase kNumbers[] = {
    {"0", 0},
    {"7", 7},
    {"+7", 7},
    {"-0", 0},
    {"-1", 4294967295u},
    {"-3", 4294967293u},
    {"-0x10", 4294967280u},
    {"08", 0},  // octal stops at the 8
    {"017", 15},
    {"0x0A", 10},
    {"0X1f", 31},
    {"0x", 0},  // "0" followed by an x
    {"0xg", 0},
    {"0x1G", 1},
    {"12abc", 12},
    {"abc", 0},
    {"", 0},
    {"-", 0},
    {"+-1", 0},
    {"\r5", 5},  // white space before the number is skipped
    {"\v\f 9", 9},
    {"4294967295", 4294967295u},
    {"4294967296", 4294967295u},
    {"99999999999999999999999", 4294967295u},
    {"-4294967295", 1},
    {"-4294967296", 4294967295u},
    {"0xFFFFFFFF", 4294967295u},
    {"0x100000000", 4294967295u},
    {"037777777777", 4294967295u},
    {"040000000000", 4294967295u},
    {std::string("1\0002", 3), 1},
};

TEST(NumberConversion, ConvertsLikeStrtoulWithBaseZeroOn32Bits) {
    for (const NumberCase& c : kNumbers) {
        EXPECT_EQ(commands::ConvertNumber(c.token), c.number) << "token \"" << c.token << "\"";
    }
}

// ConvertLevel converts as ConvertNumber and then caps the result at 10. "-1" first becomes
// 4294967295 and so ends as 10, and "08" stops at the 8 and gives 0.
TEST(NumberConversion, LevelsAboveTenBecomeTen) {
    const NumberCase levels[] = {{"0", 0},   {"10", 10}, {"11", 10},   {"99", 10},
                                 {"-1", 10}, {"08", 0},  {"0x0A", 10}, {"0x20", 10}};
    for (const NumberCase& c : levels) {
        EXPECT_EQ(commands::ConvertLevel(c.token), c.number) << "token \"" << c.token << "\"";
    }
}

}  // namespace
