// Log files and row files of korvix-console, through its file options.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "console_fixture.h"
#include "process_memory.h"

namespace consoletest {
namespace {

std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(content.substr(start, end - start));
    return lines;
}

TEST_F(ConsoleTest, LogToNewFileThenAppendAndCloseTwice) {
    std::string log = TempPath("trace.nxb");
    auto module = StartEmit({"--name", "EMA", "--category", "C1:first"});
    auto console = StartConsole({"--log-file", log});
    ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();

    EXPECT_EQ(RowsOfCommand(*console, ".log"),
              std::vector<std::string>{"The new log-file for all drivers has the name: " + log});
    module->WriteLine("logged line");
    ASSERT_TRUE(WaitForText(*console, "logged line")) << Seen();
    EXPECT_EQ(RowsOfCommand(*console, ".close"),
              std::vector<std::string>{"The log-file for all drivers with the name: " + log +
                                       " has been closed !"});
    EXPECT_EQ(RowsOfCommand(*console, ".CLOSE"),
              std::vector<std::string>{"There is no existing log file for all drivers !"});

    std::vector<std::string> first = Lines(ReadFile(log));
    ASSERT_GE(first.size(), 3u);
    // The empty line's answer, the module's row, and the echo of ".close" as the last line.
    auto logged = ParseRow(first[first.size() - 2]);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->module, "EMA");
    EXPECT_EQ(logged->text, "logged line");
    auto last = ParseRow(first.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->module, "Korvix      ");
    EXPECT_EQ(last->text, ".close");

    EXPECT_EQ(RowsOfCommand(*console, ".log"),
              std::vector<std::string>{"The log for all drivers is appended to: " + log});
    EXPECT_EQ(RowsOfCommand(*console, ".log"),
              std::vector<std::string>{"Logging to " + log + " stopped!"});
    std::vector<std::string> second = Lines(ReadFile(log));
    ASSERT_GT(second.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin()));
    EXPECT_EQ(ParseRow(second.back())->text, ".log");
}

TEST_F(ConsoleTest, LogFileThatCannotBeOpenedIsReported) {
    // A directory in place of the file: the path passes the option check, the open fails.
    std::string log = TempPath("a-directory");
    ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
    auto console = StartConsole({"--log-file", log});
    EXPECT_EQ(
        RowsOfCommand(*console, ".log"),
        std::vector<std::string>{"The open procedure for the file: " + log + " has failed !"});
    EXPECT_EQ(RowsOfCommand(*console, ".close"),
              std::vector<std::string>{"There is no existing log file for all drivers !"});
}

TEST_F(ConsoleTest, SaveAtTheEndAndOpenAtTheStart) {
    std::string saved = TempPath("rows.nxb");
    std::vector<std::string> printed;
    {
        auto module = StartEmit({"--name", "EMA", "--category", "C1:first"});
        auto console = StartConsole({"--save-file", saved});
        ASSERT_TRUE(WaitUntilListed(*console, "EMA")) << Seen();
        module->WriteLine("text with\ta tab");
        ASSERT_TRUE(WaitForText(*console, "text with\ta tab")) << Seen();
        console->CloseStdin();
        while (auto line = console->ReadLine()) seen_.push_back(*line);
        EXPECT_EQ(console->Wait(), 0);
        for (const auto& line : seen_)
            if (ParseRow(line)) printed.push_back(line);
    }
    // Every printed row, in order, is a line of the row file.
    std::vector<std::string> rows = Lines(ReadFile(saved));
    EXPECT_EQ(rows, printed);

    seen_.clear();
    auto reader = StartConsole({"--open-file", saved});
    // The loaded rows follow the new report and keep their numbers and their TABs.
    ASSERT_TRUE(WaitForText(*reader, "text with\ta tab")) << Seen();
    reader->CloseStdin();
    EXPECT_EQ(reader->Wait(), 0);
}

TEST_F(ConsoleTest, FailedLogWriteIsReportedAndEndsLogging) {
    auto console = StartConsole({"--log-file", "/dev/full"});
    EXPECT_EQ(RowsOfCommand(*console, ".log"),
              std::vector<std::string>{"The log for all drivers is appended to: /dev/full"});
    // The first row logged, the answer to the empty line after ".log", cannot be written.
    auto failed = WaitForRow(*console, [](const Row&) { return true; });
    ASSERT_TRUE(failed) << Seen();
    EXPECT_EQ(failed->text, "Writing to the log-file /dev/full has failed, logging stopped !");
    EXPECT_EQ(RowsOfCommand(*console, ".close"),
              std::vector<std::string>{"There is no existing log file for all drivers !"});
    console->CloseStdin();
    EXPECT_EQ(console->Wait(), 0);
}

TEST_F(ConsoleTest, SaveAndOpenThatFailNameTheirFile) {
    const std::string missing = TempPath("missing.nxb");
    // A folder where the file should be: its directory exists, so the option is taken.
    const std::string unwritable = TempPath("rows-folder.nxb");
    ASSERT_TRUE(std::filesystem::create_directory(unwritable));
    for (const std::string& saved : {unwritable, std::string("/dev/full")}) {
        auto console = StartConsole({"--open-file", missing, "--save-file", saved});
        ASSERT_TRUE(WaitForText(*console, "The file " + missing + " could not be read !"))
            << Seen();
        console->CloseStdin();
        EXPECT_TRUE(WaitForText(*console, "The file " + saved + " could not be written !"))
            << Seen();
        EXPECT_EQ(console->Wait(), 0);
    }
}

class ConsoleOpenTest : public ConsoleTest {
  protected:
    // The peak resident memory of a console that opened a file of `rows` rows, taken once it
    // has printed the last of them.
    std::optional<uint64_t> PeakAfterOpening(size_t rows) {
        const std::string path = TempPath("rows-" + std::to_string(rows) + ".nxb");
        {
            std::ofstream file(path, std::ios::binary);
            for (size_t index = 0; index < rows; ++index)
                file << index << "\t12:00:00,000\tDRV\tone row of a long file, " << index << "\r\n";
        }
        auto console = StartConsole({"--open-file", path});
        const std::string last = "one row of a long file, " + std::to_string(rows - 1);
        if (!WaitForText(*console, last)) return std::nullopt;
        auto peak = testsupport::PeakResidentKib(console->Pid());
        console->CloseStdin();
        EXPECT_EQ(console->Wait(), 0);
        std::remove(path.c_str());
        return peak;
    }
};

TEST_F(ConsoleOpenTest, AHugeRowFileNeedsNoMoreMemoryThanAFullList) {
    // Freed memory held back for checks would count as resident; the console frees as it goes.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
    const size_t fullList = 99999;  // rows of a list at its largest cap
    const auto full = PeakAfterOpening(fullList);
    const auto huge = PeakAfterOpening(6 * fullList);
    unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(full && huge) << Seen();
    EXPECT_LT(*huge, *full + *full / 2)
        << "KiB at the peak for six times the rows, beside " << *full << " KiB for a full list";
}

}  // namespace
}  // namespace consoletest
