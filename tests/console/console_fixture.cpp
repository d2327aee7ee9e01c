/*
 * Fixture helpers that run the console and its modules as child processes and read their output as
 * tab-separated rows. SetUp gives each test a fresh temporary directory as XDG_RUNTIME_DIR and
 * starts a core before any child is started. Each row the console prints passes through
 * WaitForRow, which keeps it in seen_ so that Seen() can dump it on failure. RowsOfCommand sends a
 * line followed by an empty line, then collects the texts between the command's echo and the
 * refresh answer.
 */
#include "console_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace consoletest {

// Each find starts after the previous TAB, and npos is carried forward, so fewer than three TABs
// gives nothing; "7\t12:00:00,000\tEMA\ta\tb" yields the text "a\tb", because only the first three
// TABs split the line.
std::optional<Row> ParseRow(const std::string& line) {
    size_t first = line.find('\t');
    size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    size_t third = second == std::string::npos ? second : line.find('\t', second + 1);
    if (third == std::string::npos) return std::nullopt;
    return Row{line.substr(0, first), line.substr(first + 1, second - first - 1),
               line.substr(second + 1, third - second - 1), line.substr(third + 1)};
}

void ConsoleTest::SetUp() {
    char pattern[] = "/tmp/korvix-console-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new directory's path; if it
    // fails, the ASSERT returns before the environment or the core is touched.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtimeDir_ = pattern;
    // The children inherit this variable, so each test's console sees its own runtime directory
    // and the single-instance guard never meets one left by another test.
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    core_ = std::make_unique<testsupport::NxbCore>();
    ASSERT_TRUE(core_->Ok()) << core_->Error();
}

void ConsoleTest::TearDown() {
    // The core is stopped before its directory is removed.
    core_.reset();
    unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtimeDir_);
}

std::unique_ptr<testsupport::ChildProcess> ConsoleTest::StartEmit(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::kNxbEmitPath);
    return std::make_unique<testsupport::ChildProcess>(std::move(args));
}

std::unique_ptr<testsupport::ChildProcess> ConsoleTest::StartConsole(std::vector<std::string> args,
                                                                     const std::string& program) {
    args.insert(args.begin(), program);
    return std::make_unique<testsupport::ChildProcess>(std::move(args), true);
}

std::optional<Row> ConsoleTest::WaitForRow(testsupport::ChildProcess& console,
                                           const std::function<bool(const Row&)>& wanted) {
    // ReadLine gives nothing once the child's output ends, which ends the wait with nothing; every
    // line read, row or not, is kept for Seen().
    while (auto line = console.ReadLine()) {
        seen_.push_back(*line);
        auto row = ParseRow(*line);
        if (row && wanted(*row)) return row;
    }
    return std::nullopt;
}

std::optional<Row> ConsoleTest::WaitForText(testsupport::ChildProcess& console,
                                            const std::string& text) {
    return WaitForRow(console, [&](const Row& row) { return row.text == text; });
}

std::vector<std::string> ConsoleTest::RowsOfCommand(testsupport::ChildProcess& console,
                                                    const std::string& line) {
    console.WriteLine(line);
    console.WriteLine("");  // the empty line's answer marks the end of the command's rows
    std::vector<std::string> texts;
    // A missing echo yields one marker text, so that an expected list fails and the report names
    // the line.
    if (!WaitForText(console, line)) return {"<no echo of " + line + ">"};
    while (auto row = WaitForRow(console, [](const Row&) { return true; })) {
        // Only this answer, which the empty line sent after the command produces, ends the
        // collection.
        if (row->text == kRefreshedText) break;
        texts.push_back(row->text);
    }
    return texts;
}

bool ConsoleTest::WaitUntilListed(testsupport::ChildProcess& console, const std::string& name) {
    // There are at most 200 listings, 20 ms apart, so an unregistered module fails after roughly
    // four seconds plus the time the commands take.
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto rows = RowsOfCommand(console, name);
        // An unknown name is answered with the not-found row, while a known one is answered with
        // its category header first.
        if (!rows.empty() && rows.front() == "-- CATEGORIES --") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ConsoleTest::Seen() const {
    std::string all;
    for (const auto& line : seen_) all += line + "\n";
    return all;
}

std::optional<std::string> WaitForModuleLine(testsupport::ChildProcess& module,
                                             const std::string& prefix) {
    while (auto line = module.ReadLine()) {
        // rfind from position 0 is a starts-with test, and lines that do not match are dropped for
        // good.
        if (line->rfind(prefix, 0) == 0) return line;
    }
    return std::nullopt;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace consoletest
