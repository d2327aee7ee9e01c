/*
 * Turns a SystemInfo into text. The constructor builds the BIOS text once. SystemReportLines and
 * AboutBoxTextsFor format the OS, BIOS, processor and memory facts into report rows and About-box
 * fields, with byte counts divided by 1024 into KB.
 */
#include "traceview/system_info.h"

#include "traceview/text_join.h"

namespace traceview {
namespace {

const std::string kSeparator(62, '-');

// Integer division rounds down: 2047 bytes gives "1 KB", and anything under 1024 bytes gives "0
// KB".
std::string MemoryLine(std::string_view label, uint64_t bytes) {
    return JoinTexts({label, std::to_string(bytes / 1024), " KB"});
}

std::string BiosTextFrom(const std::string& version, const std::string& date) {
    // With no version or no date, the version alone is kept, so an empty version stays empty even
    // when a date is known.
    if (version.empty() || date.empty()) return version;
    return JoinTexts({version, " [", date, "]"});
}

}  // namespace

SystemInfo::SystemInfo(const SystemInfoSource& source)
    : source_(source),
      osText_(source.OsText()),
      biosText_(BiosTextFrom(source.BiosVersion(), source.BiosDate())),
      processorTexts_(source.ProcessorTexts()) {}

std::string SystemInfo::GetProcessorText(int index) const {
    if (index < 0 || index >= GetProcessorCount()) return {};
    return processorTexts_[static_cast<size_t>(index)];
}

std::vector<std::string> SystemReportLines(const SystemInfo& info,
                                           const std::string& productVersion) {
    std::vector<std::string> lines;
    // Without a product version, the opening separator and version rows are left out and the
    // report starts with the OS row; the closing separator is added either way.
    if (!productVersion.empty()) {
        lines.push_back(kSeparator);
        lines.push_back(productVersion);
        lines.push_back(kSeparator);
    }
    lines.push_back(info.GetOsText());
    lines.push_back(info.GetBiosText());
    lines.push_back(
        JoinTexts({"Number of Processors: ", std::to_string(info.GetProcessorCount())}));
    for (int index = 0; index < info.GetProcessorCount(); ++index) {
        // Processors are numbered from 1: index 0 gives "#1: " followed by its description.
        lines.push_back(
            JoinTexts({"#", std::to_string(index + 1), ": ", info.GetProcessorText(index)}));
    }
    const MemoryStatus memory = info.GetMemory();
    lines.push_back(MemoryLine("Physical Memory:      ", memory.totalPhysicalBytes));
    lines.push_back(MemoryLine("Free Physical Memory: ", memory.availablePhysicalBytes));
    lines.push_back(MemoryLine("Virtual Memory:       ", memory.totalVirtualBytes));
    lines.push_back(MemoryLine("Free Virtual Memory:  ", memory.availableVirtualBytes));
    lines.push_back(kSeparator);
    return lines;
}

AboutBoxTexts AboutBoxTextsFor(const SystemInfo& info, const std::string& productVersion,
                               const std::string& copyright) {
    AboutBoxTexts texts;
    texts.version = "Version: " + productVersion;
    texts.copyright = copyright;
    texts.os = info.GetOsText();
    texts.bios = info.GetBiosText();
    texts.physicalMemory = std::to_string(info.GetMemory().totalPhysicalBytes / 1024) + " KB";
    int count = info.GetProcessorCount();
    texts.processorsLabel = JoinTexts({"Processors (", std::to_string(count), "):"});
    // A single processor gets its bare description. Any other count, zero included, gets numbered
    // lines that each end in a line feed, so zero processors leaves the text empty.
    if (count == 1) {
        texts.processors = info.GetProcessorText(0);
    } else {
        for (int index = 0; index < count; ++index) {
            texts.processors +=
                JoinTexts({std::to_string(index + 1), ": ", info.GetProcessorText(index), "\n"});
        }
    }
    return texts;
}

}  // namespace traceview
