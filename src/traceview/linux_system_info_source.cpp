/*
 * Gathers the machine's facts on Linux for the system report: the OS from uname and os-release,
 * the BIOS from DMI files, the processors from /proc/cpuinfo and the memory from sysinfo. A file
 * that cannot be opened reads as empty text, so a missing fact becomes an empty string rather than
 * an error. The parsing of os-release and cpuinfo content lives in free functions that take the
 * text, and the LinuxSystemInfoSource methods only read the sources and hand their content to
 * them.
 */
#include "traceview/linux_system_info_source.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "traceview/text_join.h"

namespace traceview {
namespace {

std::string ReadFile(const char* path) {
    // Read in binary mode, so the content reaches the parsers byte for byte.
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    // An all-blank text gives an empty view; "  5.1\r\n" gives "5.1".
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The first line of a one-value file such as /sys/class/dmi/id/bios_version.
std::string ReadValueFile(const char* path) {
    std::string content = ReadFile(path);
    // Without a newline, find gives npos and substr takes the whole content.
    return std::string(TrimBlanks(std::string_view(content).substr(0, content.find('\n'))));
}

// An os-release value: quotes removed, backslash escapes resolved.
std::string Unquote(std::string_view value) {
    // Quotes are removed only when both ends match: "'abc" stays as it is. A backslash keeps the
    // next character literally, so a\"b gives a"b, and a final lone backslash is kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string text;
    for (size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\\' && index + 1 < value.size()) ++index;
        text.push_back(value[index]);
    }
    return text;
}

std::string OsReleaseValue(std::string_view osRelease, std::string_view key) {
    while (!osRelease.empty()) {
        size_t end = osRelease.find('\n');
        std::string_view line = TrimBlanks(osRelease.substr(0, end));
        osRelease.remove_prefix(end == std::string_view::npos ? osRelease.size() : end + 1);
        // The first matching line wins. The '=' must follow the key directly, so key "NAME" does
        // not match "PRETTY_NAME=..." or "NAMES=...".
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=') {
            return Unquote(line.substr(key.size() + 1));
        }
    }
    return {};
}

struct CpuinfoField {
    std::string_view name;
    std::string_view value;
};

CpuinfoField ParseCpuinfoLine(std::string_view line) {
    size_t colon = line.find(':');
    // A line without a colon becomes a name with an empty value.
    if (colon == std::string_view::npos) return {TrimBlanks(line), {}};
    return {TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1))};
}

struct ProcessorEntry {
    std::string vendor;
    std::string model;
    std::string megahertz;
};

std::string Describe(const ProcessorEntry& entry) {
    if (entry.megahertz.empty()) return JoinTexts({entry.vendor, " ", entry.model});
    // strtod gives 0 for a non-numeric value, which prints "[~0 MHz]"; "2400.6" gives "[~2401
    // MHz]".
    double value = std::strtod(entry.megahertz.c_str(), nullptr);
    return JoinTexts(
        {entry.vendor, " ", entry.model, " [~", std::to_string(std::llround(value)), " MHz]"});
}

}  // namespace

std::string FormatOsText(std::string_view kernelName, std::string_view kernelRelease,
                         std::string_view osRelease) {
    // Without a kernel name the result is empty, whatever the release and os-release hold.
    if (kernelName.empty()) return {};
    std::string text(kernelName);
    if (!kernelRelease.empty()) text = JoinTexts({text, " ", kernelRelease});
    std::string prettyName = OsReleaseValue(osRelease, "PRETTY_NAME");
    if (!prettyName.empty()) text = JoinTexts({text, " (", prettyName, ")"});
    return text;
}

std::vector<std::string> ProcessorTextsFromCpuinfo(std::string_view cpuinfo) {
    std::vector<ProcessorEntry> entries;
    while (!cpuinfo.empty()) {
        size_t end = cpuinfo.find('\n');
        CpuinfoField field = ParseCpuinfoLine(cpuinfo.substr(0, end));
        cpuinfo.remove_prefix(end == std::string_view::npos ? cpuinfo.size() : end + 1);
        // Each "processor" line starts a new entry. Fields before the first one are skipped, and a
        // field repeated within an entry overwrites the earlier value.
        if (field.name == "processor") {
            entries.emplace_back();
        } else if (entries.empty()) {
            continue;
        } else if (field.name == "vendor_id") {
            entries.back().vendor = field.value;
        } else if (field.name == "model name") {
            entries.back().model = field.value;
        } else if (field.name == "cpu MHz") {
            entries.back().megahertz = field.value;
        }
    }
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const ProcessorEntry& entry : entries) texts.push_back(Describe(entry));
    return texts;
}

std::string LinuxSystemInfoSource::OsText() const {
    utsname names{};
    if (uname(&names) != 0) return {};
    std::string osRelease = ReadFile("/etc/os-release");
    // Falls back to the second os-release location only when the first gives no content.
    if (osRelease.empty()) osRelease = ReadFile("/usr/lib/os-release");
    return FormatOsText(names.sysname, names.release, osRelease);
}

std::string LinuxSystemInfoSource::BiosVersion() const {
    return ReadValueFile("/sys/class/dmi/id/bios_version");
}

std::string LinuxSystemInfoSource::BiosDate() const {
    return ReadValueFile("/sys/class/dmi/id/bios_date");
}

std::vector<std::string> LinuxSystemInfoSource::ProcessorTexts() const {
    return ProcessorTextsFromCpuinfo(ReadFile("/proc/cpuinfo"));
}

MemoryStatus LinuxSystemInfoSource::Memory() const {
    struct sysinfo info {};
    // A failed call returns a default MemoryStatus.
    if (sysinfo(&info) != 0) return {};
    uint64_t unit = info.mem_unit;
    MemoryStatus status;
    // sysinfo counts in units of mem_unit bytes; the counts are widened to 64 bits before the
    // multiplication so that large sizes fit.
    status.totalPhysicalBytes = uint64_t{info.totalram} * unit;
    status.availablePhysicalBytes = uint64_t{info.freeram} * unit;
    status.totalVirtualBytes = (uint64_t{info.totalram} + info.totalswap) * unit;
    status.availableVirtualBytes = (uint64_t{info.freeram} + info.freeswap) * unit;
    return status;
}

}  // namespace traceview
