// How trace text becomes lines: the rules alone, then through the library and the core, and
// from a raw module that sends what the library never would.
#include "protocol/trace_text.h"

#include "core_test_base.h"
#include "nxb/nxb.h"
#include "raw_module.h"

namespace nxbtest {
namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    nxb::ForEachTextLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(TextLinesTest, LineEndsSplitText) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"plain", {"plain"}},
        {"", {""}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\0b"s, {"a", "b"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << "text of " << c.text.size() << " bytes";
}

// The trace call's quick check looks sixteen bytes a step, the last step overlapping the one
// before: every length around those steps, with one line end at each place or none.
TEST(TextLinesTest, TheQuickCheckFindsEveryLineEnd) {
    for (size_t length = 0; length <= 64; ++length) {
        const std::string plain(length, 'x');
        ASSERT_FALSE(nxb::HasLineEnd(plain)) << length << " bytes without a line end";
        for (char end : {'\0', '\r', '\n'}) {
            for (size_t at = 0; at < length; ++at) {
                std::string text = plain;
                text[at] = end;
                ASSERT_TRUE(nxb::HasLineEnd(text))
                    << "code " << int(end) << " at " << at << " of " << length << " bytes";
            }
        }
    }
}

TEST(TextLinesTest, ALongLineIsCutAtACharacterBoundary) {
    std::string storage;
    EXPECT_EQ(nxb::FitLine("short", 10, &storage), "short");
    EXPECT_EQ(nxb::FitLine("exactly10!", 10, &storage), "exactly10!");
    EXPECT_EQ(nxb::FitLine("eleven char", 10, &storage), "eleven ...");
    // "é" is two bytes: the cut never splits it.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    EXPECT_EQ(nxb::FitLine(accents, 7, &storage), "\xC3\xA9\xC3\xA9...");
    EXPECT_EQ(nxb::FitLine(accents, 6, &storage), "\xC3\xA9...");
    // A four-byte character at the cut.
    const std::string emoji = "ab\xF0\x9F\x98\x80xyz";
    EXPECT_EQ(nxb::FitLine(emoji, 8, &storage), "ab...");
    // Bytes of a single-byte code page are cut where they fall.
    EXPECT_EQ(nxb::FitLine("\xE9\xE9\xE9\xE9\xE9\xE9", 5, &storage), "\xE9\xE9...");
}

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A module in the test process through the C API, and a monitor on the NT form.
class LibraryTextTest : public MonitoredCoreTest {
  protected:
    void SetUp() override {
        MonitoredCoreTest::SetUp();
        if (HasFatalFailure()) return;
        const nxb_category_def categories[] = {{"main", "Everything", 10}};
        nxb_module_def def{"Text", "Text tests", categories, 1, nullptr, 0, nullptr, nullptr};
        char error[256];
        ASSERT_EQ(nxb_register(&def, &module_, error, sizeof error), NXB_OK) << error;
    }
    void TearDown() override { nxb_unregister(module_); }

    // Traces text and returns the texts of the lines that arrive.
    std::vector<std::string> Arrive(std::string_view text, size_t expectedLines) {
        EXPECT_EQ(nxb_trace(module_, 0, 1, text.data(), text.size()), NXB_OK);
        EXPECT_EQ(nxb_flush(module_), NXB_OK);
        std::vector<std::string> texts;
        for (const std::string& line :
             monitor_.Collect(*device_, RawMonitor::Form::Nt, expectedLines)) {
            EXPECT_EQ(line.rfind("Text ", 0), 0u) << line;
            texts.push_back(line.size() >= 18 ? line.substr(18) : "<short line: " + line + ">");
        }
        return texts;
    }

    nxb_module* module_ = nullptr;
};

TEST_F(LibraryTextTest, TextWithNulCrOrLfBecomesSeveralLines) {
    using namespace std::string_literals;
    EXPECT_EQ(Arrive("one\0two\r\nthree\rfour\n"s, 4),
              (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(Arrive("", 1), (std::vector<std::string>{""}));
}

TEST_F(LibraryTextTest, ALineTooLongForAHalfIsCutNotDropped) {
    // The longest line a half takes: prefix "Text HH:MM:SS,mmm " (18 bytes), text, NUL, and the
    // block's closing NUL.
    const size_t longest = 32768 - 2 - 18;
    std::string fits(longest, 'f');
    auto texts = Arrive(fits, 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], fits);

    std::string accents;
    while (accents.size() < 40000) accents += "\xC3\xA9";
    texts = Arrive(accents + "\nnext", 2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_LE(texts[0].size(), longest);
    EXPECT_GE(texts[0].size(), longest - 4);
    ASSERT_EQ(texts[0].substr(texts[0].size() - 3), "...");
    EXPECT_TRUE(ValidUtf8(texts[0]));
    EXPECT_EQ(texts[1], "next");
}

}  // namespace
}  // namespace nxbtest
