// Log files and row files of korvix-console, through its file options.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>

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
    // A FIFO nobody reads would take the rows only once someone came to read them.
    const std::string fifo = TempPath("rows.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& saved : {unwritable, std::string("/dev/full"), fifo}) {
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

// Files the console must not wait on: a device without end, a FIFO nobody writes into and a
// folder are refused with the row of a file that cannot be read, and the console goes on.
TEST_F(ConsoleTest, FilesThatAreNoRegularFilesAreNotRead) {
    const std::string fifo = TempPath("rows.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = TempPath("rows-folder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const std::string& path : {std::string("/dev/zero"), fifo, folder}) {
        SCOPED_TRACE(path);
        seen_.clear();
        auto console = StartConsole({"--open-file", path});
        ASSERT_TRUE(WaitForText(*console, "The file " + path + " could not be read !")) << Seen();
        EXPECT_EQ(RowsOfCommand(*console, ".h").empty(), false) << Seen();
        console->CloseStdin();
        EXPECT_EQ(console->Wait(), 0);
    }
}

TEST_F(ConsoleTest, LogFileThatIsAFifoIsRefusedWithoutWaiting) {
    const std::string fifo = TempPath("log.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto console = StartConsole({"--log-file", fifo});
    EXPECT_EQ(
        RowsOfCommand(*console, ".log"),
        std::vector<std::string>{"The open procedure for the file: " + fifo + " has failed !"})
        << Seen();
    console->CloseStdin();
    EXPECT_EQ(console->Wait(), 0);
}

// A symlink to a file of ours, put as the log file into a sticky folder that everyone may
// write to: followed only when it belongs to us or to the folder's owner. Needs root, which
// alone can give the link another owner.
TEST_F(ConsoleTest, LogLinkInASharedStickyFolderIsFollowedOnlyWhenTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
    const uid_t stranger = 65534;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"a stranger's link in a sticky shared folder", 01777, stranger, false},
        {"our own link in a sticky shared folder", 01777, 0, true},
        {"a stranger's link in a folder that is not sticky", 0777, stranger, true},
        {"a stranger's link in a sticky folder only we may write to", 01755, stranger, true},
    };
    const std::string target = TempPath("our-file");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        std::filesystem::remove_all(TempPath("shared"));
        const std::string folder = TempPath("shared");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), each.folderMode), 0);
        { std::ofstream(target, std::ios::trunc) << "ours\n"; }
        const std::string link = folder + "/trace.log";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), each.linkOwner, each.linkOwner), 0);

        seen_.clear();
        auto console = StartConsole({"--log-file", link});
        const std::string answer =
            each.followed ? "The log for all drivers is appended to: " + link
                          : "The open procedure for the file: " + link + " has failed !";
        EXPECT_EQ(RowsOfCommand(*console, ".log"), std::vector<std::string>{answer}) << Seen();
        console->CloseStdin();
        EXPECT_EQ(console->Wait(), 0);
        EXPECT_EQ(ReadFile(target) != "ours\n", each.followed) << ReadFile(target);
    }
}

// A regular file that takes very long to read (a sparse terabyte of zeros): SIGTERM and SIGINT
// end the console during the load, in order, with status 0.
TEST_F(ConsoleTest, TerminationSignalsEndALongLoad) {
    const std::string endless = TempPath("terabyte.nxb");
    {
        std::ofstream(endless, std::ios::binary);
        ASSERT_EQ(truncate(endless.c_str(), off_t(1) << 40), 0);
    }
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        seen_.clear();
        auto console = StartConsole({"--open-file", endless});
        // The system report comes before the file's rows.
        ASSERT_TRUE(WaitForRow(*console, [](const Row&) { return true; })) << Seen();
        const auto sent = std::chrono::steady_clock::now();
        console->Signal(signal);
        EXPECT_EQ(console->Wait(std::chrono::seconds(10)), 0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent);
        std::cout << "ended " << took.count() << " ms after " << strsignal(signal) << "\n";
    }
}

}  // namespace
}  // namespace consoletest
