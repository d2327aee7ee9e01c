// How korvix-console cuts its standard input into command lines.
#include "app/console_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// One table row: the name that labels the test, the raw bytes written into the pipe, and the lines
// Next must return in that order.
struct InputCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};
// Lets googletest print a failing case by its name instead of its bytes, which reach a megabyte.
void PrintTo(const InputCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// A line of exactly the limit; cases append to it, so "CutToTheLimit" feeds kLimit + "yz\n" and
// expects kLimit alone, the "yz" dropped.
const std::string kLimit(app::kInputLineLimit, 'x');

const InputCase kInputCases[] = {
    {"Empty", "", {}},
    {"LineFeeds", "a\nb\n", {"a", "b"}},
    {"CrLfAndLastLineWithoutEnd", "a\r\nb", {"a", "b"}},
    {"EmptyLines", "\n\r\n", {"", ""}},
    {"LoneCrAtTheEnd", "\r", {""}},
    {"InnerCrStays", "a\rb\n", {"a\rb"}},
    {"CutToTheLimit", kLimit + "yz\n", {kLimit}},
    {"CrAfterTheLimit", kLimit + "\r\n", {kLimit}},
    {"SecondCrWithinTheLimit", kLimit.substr(1) + "\r\r\n", {kLimit.substr(1) + "\r"}},
    {"HugeLineThenShortOne",
     std::string(1 << 20, 'y') + "\nz\n",
     {std::string(app::kInputLineLimit, 'y'), "z"}},
    {"HugeLastLineWithoutEnd",
     "a\n" + std::string(1 << 20, 'y'),
     {"a", std::string(app::kInputLineLimit, 'y')}},
};

class ConsoleInputTable : public ::testing::TestWithParam<InputCase> {};

TEST_P(ConsoleInputTable, CutsLinesAsTheEditBoxWould) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Writes on another thread because a pipe holds only so much: the 1 << 20 byte cases would
    // block in write while nobody reads. Closing the write end gives the reader end-of-file, which
    // ends the Next loop.
    std::thread writer([&] {
        std::string_view bytes = GetParam().bytes;
        while (!bytes.empty()) {
            ssize_t n = write(fds[1], bytes.data(), bytes.size());
            if (n <= 0) break;
            bytes.remove_prefix(size_t(n));
        }
        close(fds[1]);
    });
    app::ConsoleInput input(fds[0], -1);
    std::vector<std::string> lines;
    while (auto line = input.Next()) lines.push_back(*line);
    // Joined before the read end closes, so the writer never writes into a closed pipe.
    writer.join();
    close(fds[0]);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(ConsoleInput, ConsoleInputTable, ::testing::ValuesIn(kInputCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConsoleInputStop, DropsTheLineNotYetComplete) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "done\nhalf", 9), 9);
    app::ConsoleInput input(fds[0], -1);
    EXPECT_EQ(input.Next(), "done");
    // After Stop, Next gives nullopt although "half" is pending and the write end is still open,
    // so it cannot be waiting for end-of-file.
    input.Stop();
    EXPECT_EQ(input.Next(), std::nullopt);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
