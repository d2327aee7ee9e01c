// nxb-fleet's --grep: what the expression finds in a line's text, and its refusal of a bad one.
#include "fleet/line_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace fleet {
namespace {

LinePattern Pattern(const std::string& expression) {
    auto made = LinePattern::Make(expression);
    EXPECT_TRUE(std::holds_alternative<LinePattern>(made)) << expression;
    return std::get<LinePattern>(std::move(made));
}

TEST(LinePattern, FindsAsGrepMinusEDoes) {
    struct Case {
        const char* expression;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"^hello 1[0-9]$", "hello 12", true},
        {"^hello 1[0-9]$", "hello 123", false},
        {"disk|net", "net down", true},
        {"a+b", "xaaab", true},
        {"Error", "error", false},  // letter case counts, as in grep
        {"ok$", std::string("before\0ok", 9), true},
        // Over 20,000 characters a backtracking matcher that recurses per character ran out
        // of stack on lines like these.
        {"(x|y)*z", std::string(200000, 'x') + "z", true},
        {"(x|y)*q", std::string(200000, 'x'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pattern(c.expression).Finds(c.text), c.found) << c.expression;
    }
}

TEST(LinePattern, ABadExpressionSaysWhy) {
    for (const char* bad : {"(", "[a-", "a{2,1}"}) {
        auto made = LinePattern::Make(bad);
        ASSERT_TRUE(std::holds_alternative<std::string>(made)) << bad;
        EXPECT_FALSE(std::get<std::string>(made).empty()) << bad;
    }
}

}  // namespace
}  // namespace fleet
