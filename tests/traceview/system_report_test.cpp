// The system report from a fake machine, and the Linux sources read into it.
#include <gtest/gtest.h>

#include "traceview/linux_system_info_source.h"
#include "traceview/product_version.h"
#include "traceview/system_info.h"
#include "view_fixture.h"

namespace traceview::testing {
namespace {

// Sixty-two dashes: with a version text the report opens with a separator, the version, a
// separator, and it always ends with one.
const std::string kSeparator(62, '-');

TEST(SystemReport, TwoProcessorsNoBiosDateEmptyOs) {
    FakeMachine machine;
    machine.os = "";
    machine.biosDate = "";
    machine.processors = {"GenuineIntel first", "AuthenticAMD second"};
    // Bytes are reported in KB by dividing by 1024 and rounding down. 64<<30 gives 67108864,
    // (3<<30)+1023 gives 3145728 because the extra 1023 bytes are dropped, 80<<30 gives 83886080,
    // and 1<<40 gives 1073741824.
    machine.memory = {64ull << 30, (3ull << 30) + 1023, 80ull << 30, 1ull << 40};
    SystemInfo info(machine);
    // An empty OS text still takes up a line as "". An empty BIOS date leaves the BIOS line as the
    // bare version with no brackets. Processors are numbered from #1 in the order the machine
    // lists them.
    EXPECT_EQ(SystemReportLines(info, "Korvix V3.00"), (std::vector<std::string>{
                                                           kSeparator,
                                                           "Korvix V3.00",
                                                           kSeparator,
                                                           "",
                                                           "1.2.3",
                                                           "Number of Processors: 2",
                                                           "#1: GenuineIntel first",
                                                           "#2: AuthenticAMD second",
                                                           "Physical Memory:      67108864 KB",
                                                           "Free Physical Memory: 3145728 KB",
                                                           "Virtual Memory:       83886080 KB",
                                                           "Free Virtual Memory:  1073741824 KB",
                                                           kSeparator,
                                                       }));
}

// With an empty version text there is no heading and none of its separators, so the OS text
// becomes the first line.
TEST(SystemReport, WithoutVersionHasOneSeparatorAtTheEnd) {
    FakeMachine machine;
    machine.processors = {};
    std::vector<std::string> lines = SystemReportLines(SystemInfo(machine), "");
    EXPECT_EQ(lines.front(), machine.os);
    // The fake machine's BIOS version and date are joined as "version [date]".
    EXPECT_EQ(lines[1], "1.2.3 [01/02/2023]");
    EXPECT_EQ(lines[2], "Number of Processors: 0");
    // The memory labels are padded to 22 characters so the four values line up. For example,
    // "Physical Memory:" is 16 characters followed by 6 blanks.
    EXPECT_EQ(lines[3].substr(0, 22), "Physical Memory:      ");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kSeparator), 1);
    EXPECT_EQ(lines.back(), kSeparator);
}

// The BIOS text depends on the version: an empty version gives "" even when a date is set.
// Processor indexes outside 0 to count−1, on either side, give "" rather than failing.
TEST(SystemInfoTexts, BiosAndProcessorEdges) {
    FakeMachine machine;
    machine.biosVersion = "";
    EXPECT_EQ(SystemInfo(machine).GetBiosText(), "") << "a date alone is no BIOS text";
    machine.processors = {"only"};
    SystemInfo info(machine);
    EXPECT_EQ(info.GetProcessorCount(), 1);
    EXPECT_EQ(info.GetProcessorText(0), "only");
    EXPECT_EQ(info.GetProcessorText(-1), "");
    EXPECT_EQ(info.GetProcessorText(1), "");
}

// The product text is "Korvix V" followed by the build's KORVIX_VERSION macro.
TEST(SystemInfoTexts, ProductVersionIsTheProjects) {
    EXPECT_EQ(ProductVersionText(), std::string("Korvix V") + KORVIX_VERSION);
    EXPECT_FALSE(LegalCopyright().empty());
}

// A single processor is shown bare. Two or more are each numbered "n: " and end with "\n",
// including the last. No processors gives an empty field.
TEST(AboutBox, TextsByProcessorCount) {
    struct Case {
        std::vector<std::string> processors;
        std::string label;
        std::string field;
    };
    const Case cases[] = {
        {{}, "Processors (0):", ""},
        {{"GenuineIntel one"}, "Processors (1):", "GenuineIntel one"},
        {{"A first", "B second"}, "Processors (2):", "1: A first\n2: B second\n"},
        {{"c", "c", "c", "c", "c", "c", "c", "c", "c", "c"},
         "Processors (10):",
         "1: c\n2: c\n3: c\n4: c\n5: c\n6: c\n7: c\n8: c\n9: c\n10: c\n"},
    };
    for (const Case& c : cases) {
        FakeMachine machine;
        machine.processors = c.processors;
        AboutBoxTexts texts = AboutBoxTextsFor(SystemInfo(machine), "0.1.0", "(C) us");
        EXPECT_EQ(texts.processorsLabel, c.label);
        EXPECT_EQ(texts.processors, c.field) << c.label;
    }
}

TEST(AboutBox, VersionSystemAndMemoryTexts) {
    FakeMachine machine;
    machine.biosDate = "";
    // (5<<30)+1023 bytes divided by 1024 and rounded down gives 5242880 KB.
    machine.memory.totalPhysicalBytes = (5ull << 30) + 1023;  // the odd bytes round down
    AboutBoxTexts texts = AboutBoxTextsFor(SystemInfo(machine), "0.1.0", "(C) us");
    EXPECT_EQ(texts.version, "Version: 0.1.0");
    EXPECT_EQ(texts.copyright, "(C) us");
    EXPECT_EQ(texts.os, machine.os);
    EXPECT_EQ(texts.bios, "1.2.3");
    EXPECT_EQ(texts.physicalMemory, "5242880 KB");
}

// The OS text is made of the system name and release, plus PRETTY_NAME in parentheses when
// os-release has it. Double quotes, single quotes and a backslash-escaped quote are removed. Empty
// uname texts give "" even when a PRETTY_NAME is present.
TEST(LinuxSources, OsTextFromUnameAndOsRelease) {
    EXPECT_EQ(FormatOsText("Linux", "6.1.0",
                           "NAME=\"Debian GNU/Linux\"\n"
                           "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))");
    EXPECT_EQ(FormatOsText("Linux", "6.1.0", "PRETTY_NAME=Plain\n"), "Linux 6.1.0 (Plain)");
    EXPECT_EQ(FormatOsText("Linux", "6.1.0", "PRETTY_NAME='It\\'s'"), "Linux 6.1.0 (It's)");
    EXPECT_EQ(FormatOsText("Linux", "6.1.0", ""), "Linux 6.1.0");
    EXPECT_EQ(FormatOsText("", "", "PRETTY_NAME=x"), "");
}

// A blank line ends each processor's record. The description is vendor_id and model name, and "cpu
// MHz" 2399.6 is rounded to "[~2400 MHz]". The second record has no MHz line, so it gets no
// bracket. The extra colon inside the flags value does not change the result.
TEST(LinuxSources, OneDescriptionPerProcessor) {
    const char* cpuinfo =
        "processor\t: 0\n"
        "vendor_id\t: GenuineIntel\n"
        "model name\t: Intel(R) Xeon(R) CPU @ 2.40GHz\n"
        "cpu MHz\t\t: 2399.6\n"
        "flags\t\t: fpu: vme\n"
        "\n"
        "processor\t: 1\n"
        "vendor_id\t: GenuineIntel\n"
        "model name\t: Intel(R) Xeon(R) CPU @ 2.40GHz\n"
        "\n";
    EXPECT_EQ(ProcessorTextsFromCpuinfo(cpuinfo),
              (std::vector<std::string>{"GenuineIntel Intel(R) Xeon(R) CPU @ 2.40GHz [~2400 MHz]",
                                        "GenuineIntel Intel(R) Xeon(R) CPU @ 2.40GHz"}));
    EXPECT_TRUE(ProcessorTextsFromCpuinfo("").empty());
}

// This reads the real host. rfind(…, 0) == 0 is a prefix test for "Linux ". The memory checks only
// use relations that hold on any machine.
TEST(LinuxSources, ThisMachineIsDescribed) {
    LinuxSystemInfoSource source;
    SystemInfo info(source);
    EXPECT_EQ(info.GetOsText().rfind("Linux ", 0), 0u) << info.GetOsText();
    EXPECT_GT(info.GetProcessorCount(), 0);
    MemoryStatus memory = source.Memory();
    EXPECT_GT(memory.totalPhysicalBytes, 0u);
    EXPECT_LE(memory.availablePhysicalBytes, memory.totalPhysicalBytes);
    EXPECT_GE(memory.totalVirtualBytes, memory.totalPhysicalBytes);
}

}  // namespace
}  // namespace traceview::testing
