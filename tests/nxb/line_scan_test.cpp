// The wide line checks against the byte-wise rules: every line end found where the byte-wise
// scan finds it, and prefixes told apart whatever lies past a line's end.
#include "core/line_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "wire/line_ends.h"

namespace nxbtest {
namespace {

size_t FindLineEndByteWise(const std::string& text, size_t from) {
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '\0' || text[i] == '\r' || text[i] == '\n') return i;
    return text.size();
}

// From every start, the wide scan stops where the byte-wise one does: ends on both sides of each
// 16- and 32-byte step, next to each other, in the last bytes, and none at all.
TEST(LineScanTest, FindsTheLineEndsTheByteWiseScanFinds) {
    const std::string texts[] = {
        std::string(100, 'x'),
        std::string(15, 'a') + '\n' + std::string(16, 'b') + '\r' + std::string(40, 'c') + '\0',
        "\r\n" + std::string(30, 'd') + std::string(1, '\0') + std::string(33, 'e') + '\n',
        std::string(47, 'f') + '\0' + '\0' + std::string(18, 'g') + "\r",
        std::string(17, '\x80') + '\n' + std::string(14, '\x0e'),
    };
    for (const std::string& text : texts) {
        for (size_t from = 0; from <= text.size(); ++from)
            ASSERT_EQ(nxb::wire::FindLineEnd(text.data(), from, text.size()),
                      FindLineEndByteWise(text, from))
                << "from " << from << " in a text of " << text.size() << " bytes";
    }
}

TEST(LineScanTest, TellsLinesThatBeginWithThePrefix) {
    const std::string longName(20, 'n');
    struct Case {
        const char* what;
        std::string prefix;
        std::string bytes;  // the line, then what follows it in memory
        size_t length;
        bool starts;
    } cases[] = {
        {"a short prefix", "Disk ", "Disk 12:00:00,000 text....", 17, true},
        {"its last byte differs", "Disk ", "Disk:12:00:00,000 text....", 17, false},
        {"its first byte differs", "Disk ", "disk 12:00:00,000 text....", 17, false},
        {"the line is shorter", "Disk ", std::string("Dis\0k rest of the memory", 24), 3, false},
        {"the prefix lies past the line's end", "Disk ", std::string("Dis\0Disk here.....", 18), 3,
         false},
        {"sixteen bytes", "fifteen-chars.. ", "fifteen-chars.. and some text", 29, true},
        {"sixteen bytes, the last differs", "fifteen-chars.. ", "fifteen-chars..!and some text", 29,
         false},
        {"longer than sixteen", longName + ' ', longName + " text and more text", 39, true},
        {"longer than sixteen, the end differs", longName + ' ', longName + "_text and more text",
         39, false},
        {"fewer than sixteen bytes readable", "Disk ", "Disk x", 6, true},
        {"fewer readable and different", "Disk ", "Disc x", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const nxb::PrefixMatcher matcher(c.prefix);
        EXPECT_EQ(matcher.Starts(c.bytes.data(), c.length, c.bytes.size()), c.starts);
    }
}

}  // namespace
}  // namespace nxbtest
