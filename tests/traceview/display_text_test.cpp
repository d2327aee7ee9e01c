// Cell bytes as the window shows them: UTF-8 when valid, else Windows-1252.
#include "traceview/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace traceview {
namespace {

TEST(DisplayText, Utf8WhenValidElseWindows1252) {
    struct Case {
        std::string bytes;
        std::string shown;
        bool validUtf8;
    };
    const Case cases[] = {
        {"", "", true},
        {"plain ascii", "plain ascii", true},
        {"doesn\xC2\xB4t", "doesn\xC2\xB4t", true},               // U+00B4 as UTF-8
        {"doesn\xB4t", "doesn\xC2\xB4t", false},                  // the same in 1252
        {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8", false},            // euro sign, Y diaeresis
        {"\x81", "\xC2\x81", false},                              // undefined in 1252
        {"M\xFCller", "M\xC3\xBCller", false},                    // u umlaut in 1252
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},           // four-byte sequence
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", false},                  // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", false},  // UTF-16 surrogate
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A", false},              // cut-off sequence
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC", false},  // > U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.validUtf8) << c.bytes;
        EXPECT_EQ(DisplayUtf8(c.bytes), c.shown) << c.bytes;
    }
}

}  // namespace
}  // namespace traceview
