// A program given a bad option value names the option and the problem in one line on standard
// error, ends with status 2, and leaves no socket, pid file, guard file or output file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "nxb_fixture.h"

namespace {

using testsupport::kNxbcoredPath;
using testsupport::kNxbDemoPath;
using testsupport::kNxbEmitPath;
// Paths of the built programs come from build definitions.
constexpr const char* kConsolePath = KORVIX_CONSOLE_PATH;
constexpr const char* kKorvixPath = KORVIX_PATH;

// Every path below root, so that anything a program creates shows as a difference.
std::set<std::string> Tree(const std::string& root) {
    // Recursive listing includes directories, so comparing two sets catches anything created at
    // any depth.
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().string());
    return paths;
}

class BadOptionValuesTest : public ::testing::Test {
  protected:
    // The runtime directory lies inside the temporary tree and is exported as XDG_RUNTIME_DIR, so
    // sockets, pid or guard files would land where Tree sees them.
    void SetUp() override {
        ASSERT_FALSE(nxbDir_.Directory().empty());
        runtimeDir_ = nxbDir_.Path("runtime");
        ASSERT_EQ(mkdir(runtimeDir_.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    // Runs the program and returns its exit status and what it wrote to standard error; its
    // standard output must stay empty.
    std::pair<int, std::vector<std::string>> Run(std::vector<std::string> argv) {
        testsupport::ChildProcess child(std::move(argv), true);
        // Closing standard input keeps a program that reads it from waiting on the test.
        child.CloseStdin();
        EXPECT_EQ(child.ReadAll(), "");
        std::vector<std::string> errors;
        while (auto line = child.ReadErrorLine()) errors.push_back(*line);
        return {child.Wait(), errors};
    }

    testsupport::TemporaryNxbDirectory nxbDir_;
    std::string runtimeDir_;
};

TEST_F(BadOptionValuesTest, OneLineNamingTheOptionStatusTwoAndNothingLeft) {
    // Never created, so every path below it names a missing directory.
    const std::string missing = nxbDir_.Path("missing");
    struct Case {
        std::vector<std::string> argv;
        std::string error;
    } cases[] = {
        {{kNxbDemoPath, "--rate", "-5"}, "nxb-demo: --rate: '-5' is negative"},
        {{kNxbDemoPath, "--rate", "fast"}, "nxb-demo: --rate: 'fast' is not a whole number"},
        {{kNxbDemoPath, "--rate=2.5"}, "nxb-demo: --rate: '2.5' is not a whole number"},
        {{kNxbDemoPath, "--modules", "1000"},
         "nxb-demo: --modules: '1000' is out of range: 1 to 999"},
        {{kNxbDemoPath, "--modules", "99999999999999999999"},
         "nxb-demo: --modules: '99999999999999999999' is out of range: 1 to 999"},
        {{kNxbDemoPath, "--seconds", "-0.5"}, "nxb-demo: --seconds: '-0.5' is negative"},
        {{kNxbDemoPath, "--seconds", "nan"}, "nxb-demo: --seconds: 'nan' is not a number"},
        {{kNxbDemoPath, "--seconds", "1e300"},
         "nxb-demo: --seconds: '1e300' is out of range: 0 to 1000000000"},
        {{kNxbDemoPath, "--name", "abcde"},
         "nxb-demo: --name: 'abcde' is longer than 4 characters: a name has at most 5, its number "
         "included"},
        {{kNxbDemoPath, "--name="}, "nxb-demo: --name: the prefix is empty"},
        {{kNxbDemoPath, "--name", "a b"},
         "nxb-demo: --name: 'a b' holds a blank or a control character"},
        {{kNxbEmitPath, "--name", "EMA", "--trace-level", "0"},
         "nxb-emit: --trace-level: '0' is out of range: 1 to 10"},
        {{kNxbEmitPath, "--name", "EMA", "--trace-level", ""},
         "nxb-emit: --trace-level: '' is not a whole number"},
        {{kConsolePath, "--save-file", missing + "/rows.nxb"},
         "korvix-console: --save-file: the directory '" + missing + "' does not exist"},
        {{kConsolePath, "--log-file", missing + "/trace.log"},
         "korvix-console: --log-file: the directory '" + missing + "' does not exist"},
        {{kConsolePath, "--open-file", missing + "/rows.nxb"},
         "korvix-console: --open-file: the directory '" + missing + "' does not exist"},
        {{kConsolePath, "--log-file="}, "korvix-console: --log-file: the path is empty"},
    };
    // One snapshot for all cases: each case is compared with it, so a file left by any one run
    // fails that case.
    const std::set<std::string> before = Tree(nxbDir_.Directory());
    for (const auto& c : cases) {
        const auto [status, errors] = Run(c.argv);
        EXPECT_EQ(status, 2) << c.error;
        // Exactly one line: the program name, the option and the problem, with no usage line.
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_EQ(Tree(nxbDir_.Directory()), before) << c.error;
    }
}

// Mistakes in the arguments themselves are answered with the problem and the usage line; the
// core neither creates its sockets nor its pid file.
TEST_F(BadOptionValuesTest, UsageMistakesShowTheUsageLine) {
    // Name and module count are checked together: the name plus the module number may have at most
    // 5 characters, so "abcd" with 10 modules makes "abcd10", 6 characters; option order makes no
    // difference.
    struct Case {
        std::vector<std::string> argv;
        std::string error;
    } cases[] = {
        {{kNxbcoredPath, "--foreground=yes"}, "nxbcored: --foreground takes no value"},
        {{kNxbcoredPath, "--background"}, "nxbcored: unknown option '--background'"},
        {{kNxbEmitPath, "--description", "no name"}, "nxb-emit: --name is required"},
        {{kNxbDemoPath, "--rate"}, "nxb-demo: --rate needs a value"},
        {{kNxbDemoPath, "--name", "abcd", "--modules", "10"},
         "nxb-demo: --name 'abcd' is too long for 10 modules: the name abcd10 has more than 5 "
         "characters"},
        {{kNxbDemoPath, "--modules", "100", "--name", "abc"},
         "nxb-demo: --name 'abc' is too long for 100 modules: the name abc100 has more than 5 "
         "characters"},
        {{kConsolePath, "rows.nxb"}, "korvix-console: unknown option 'rows.nxb'"},
        {{kKorvixPath, "--no-such"}, "korvix: unknown option '--no-such'"},
        {{kKorvixPath, "-platform"}, "korvix: -platform needs a value"},
        {{kKorvixPath, "-geometry", "10x10"}, "korvix: unknown option '-geometry'"},
        {{kKorvixPath, "a.nxb", "b.nxb"}, "korvix: unexpected argument 'b.nxb'"},
    };
    const std::set<std::string> before = Tree(nxbDir_.Directory());
    for (const auto& c : cases) {
        const auto [status, errors] = Run(c.argv);
        EXPECT_EQ(status, 2) << c.error;
        // Two lines: the problem first, then the usage line.
        ASSERT_EQ(errors.size(), 2u) << c.error;
        EXPECT_EQ(errors[0], c.error);
        // rfind from position 0 returning 0 means the line begins with "usage: ", the program's
        // file name and a blank.
        EXPECT_EQ(errors[1].rfind(
                      "usage: " + std::filesystem::path(c.argv[0]).filename().string() + " ", 0),
                  0u)
            << errors[1];
        EXPECT_EQ(Tree(nxbDir_.Directory()), before) << c.error;
    }
}

}  // namespace
